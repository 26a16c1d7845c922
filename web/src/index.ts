// SPDX-License-Identifier: BSD-2-Clause
// big5cns, ready when imported: big5cns.wasm beside this module is read
// (fetched in a browser, read from the disk in Node) and instantiated
// before the first call. For a page that cannot load files, big5cns/core
// instantiates from bytes that the page has.
import { instantiate } from './core.js';

export type { API, Conversion, ConversionStream, Fault, ModuleSource } from './core.js';

async function wasmBytes(url: URL): Promise<ArrayBuffer | Uint8Array> {
    if (url.protocol === 'file:') {
        // Node, and others with its fs: fetch takes no file: URLs there.
        // The name in a variable, and the comments, keep bundlers for the
        // browser from following it.
        const fs = 'node:fs/promises';
        const readFile = await import(/* webpackIgnore: true */ /* @vite-ignore */ fs).then(
            (m) => m.readFile as (url: URL) => Promise<Uint8Array>,
            () => undefined,
        );
        if (readFile) return readFile(url);
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`big5cns: cannot load ${url}: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
}

const api = await instantiate(await wasmBytes(new URL('./big5cns.wasm', import.meta.url)));

export const big5ToCns = api.big5ToCns;
export const cnsToBig5 = api.cnsToBig5;
export const decodeCns = api.decodeCns;
export class Big5ToCnsStream extends api.Big5ToCnsStream {}
export class CnsToBig5Stream extends api.CnsToBig5Stream {}
