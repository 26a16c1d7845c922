// SPDX-License-Identifier: BSD-2-Clause
// A program that uses the package as its types say, which the package test
// type-checks against the installed tarball (and runs, once compiled).
import {
    big5ToCns, cnsToBig5, decodeCns, Big5ToCnsStream, CnsToBig5Stream,
    type Conversion, type Fault,
} from 'big5cns';
import { instantiate, type API } from 'big5cns/core';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const kinds: Array<Fault['kind']> = ['incomplete_hanzi', 'invalid_escape'];
const cns: Conversion = big5ToCns(new Uint8Array([0xa4, 0x40, 0xa4]));
const back: Uint8Array = cnsToBig5(cns.output).output;
const { text, faults }: { text: string; faults: Fault[] } = decodeCns(cns.output);
const stream: Big5ToCnsStream = new Big5ToCnsStream();
const other: TransformStream<Uint8Array, Uint8Array> = new CnsToBig5Stream();
const streamFaults: readonly Fault[] = stream.faults;

const wasm = await readFile(createRequire(import.meta.url).resolve('big5cns/big5cns.wasm'));
const api: API = await instantiate(wasm);
// WebAssembly is in the DOM library's types only: Node's have none.
const { compile } = (globalThis as unknown as { WebAssembly: { compile(b: Uint8Array): Promise<object> } }).WebAssembly;
const fromModule: API = await instantiate(await compile(wasm));
const again: Conversion = api.cnsToBig5(cns.output);
const s2 = new api.CnsToBig5Stream();

console.log(JSON.stringify({
    kinds: kinds.includes(cns.faults[0].kind), back: [...back], text, faults, other: other instanceof TransformStream,
    streamFaults, again: [...again.output], s2: s2.faults, fromModule: [...fromModule.big5ToCns(back).output],
}));
