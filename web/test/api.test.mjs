// SPDX-License-Identifier: BSD-2-Clause
// The package's API: its edges, and the independence of its streams and
// of its instances, which share one scratch stream in the module's memory.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { mixedBig5, mixedCns } from './corpus.mjs';
import { concat, packageDir, program, root, sampleBig5, sampleText, through } from './helpers.mjs';
import * as big5cns from '../../build/web/package/index.js';
import { instantiate } from '../../build/web/package/core.js';

const { big5ToCns, cnsToBig5, decodeCns, Big5ToCnsStream, CnsToBig5Stream } = big5cns;
const bytes = (...b) => Uint8Array.from(b);

test('the examples of the C interface: output and faults', () => {
    const cases = [
        // way, input, output, faults
        [big5ToCns, bytes(), bytes(), []],
        [cnsToBig5, bytes(), bytes(), []],
        [big5ToCns, bytes(0x41), bytes(0x41), []],
        [big5ToCns, bytes(0xa4, 0x40), bytes(0x1b, 0x24, 0x28, 0x47, 0x44, 0x21, 0x1b, 0x28, 0x42), []],
        [big5ToCns, bytes(0x41, 0xa4), bytes(0x41), [{ kind: 'incomplete_hanzi', offset: 1 }]],
        [cnsToBig5, bytes(0x1b, 0x24, 0x28, 0x47, 0x44, 0x21), bytes(0xa4, 0x40), []],
        [cnsToBig5, bytes(0x1b, 0x41, 0x42), bytes(0x42), [{ kind: 'invalid_escape', offset: 0 }]],
        [cnsToBig5, bytes(0x1b, 0x24, 0x28, 0x48, 0x21), bytes(), [{ kind: 'incomplete_hanzi', offset: 4 }]],
        [cnsToBig5, bytes(0x41, 0x1b), bytes(0x41), [{ kind: 'invalid_escape', offset: 1 }]],
    ];
    for (const [convert, input, output, faults] of cases) {
        assert.deepEqual(convert(input), { output, faults }, `${convert.name} ${[...input]}`);
    }
});

test('any view of bytes is taken, and anything else refused', () => {
    const input = sampleBig5();
    const expected = big5ToCns(input).output;
    const padded = new Uint8Array(input.length + 8);
    padded.set(input, 3);
    // A worker's or a frame's bytes are of another realm, where instanceof fails.
    const other = runInNewContext('(b) => [new Uint8Array(b), new Uint8Array(b).buffer]')([...input]);
    for (const view of [input.buffer.slice(input.byteOffset, input.byteOffset + input.length),
        new DataView(padded.buffer, 3, input.length), padded.subarray(3, 3 + input.length), ...other]) {
        assert.deepEqual(big5ToCns(view).output, expected);
    }
    for (const wrong of ['A', [0x41], null, undefined, 65]) {
        assert.throws(() => big5ToCns(wrong), TypeError);
        assert.throws(() => cnsToBig5(wrong), TypeError);
    }
});

test('a stream refuses a chunk that is not bytes', async () => {
    await assert.rejects(through(new CnsToBig5Stream(), ['A']), TypeError);
});

test('decodeCns gives the sample text, and the faults', () => {
    const cns = program('b2c', sampleBig5()).output;
    assert.deepEqual(decodeCns(cns), { text: sampleText(), faults: [] });
    const broken = concat([cns.subarray(0, 40), [0x1b, 0x58], cns.subarray(40)]);
    assert.deepEqual(decodeCns(broken).faults, [{ kind: 'invalid_escape', offset: 40 }]);
});

test('streams taking turns keep their own state', async () => {
    // Four streams fed a chunk each in turn, cut inside characters and
    // escapes, give what each gives alone.
    const inputs = [mixedBig5(5000, 11), mixedCns(5000, 12), mixedBig5(5000, 13), mixedCns(5000, 14)];
    const kinds = [Big5ToCnsStream, CnsToBig5Stream, Big5ToCnsStream, CnsToBig5Stream];
    const streams = kinds.map((Kind) => new Kind());
    const writers = streams.map((s) => s.writable.getWriter());
    const outputs = streams.map((s) => new Response(s.readable).arrayBuffer());
    const longest = Math.max(...inputs.map((i) => i.length));
    for (let at = 0; at < longest; at += 7) {
        for (let k = 0; k < 4; k++) await writers[k].write(inputs[k].subarray(at, at + 7));
    }
    await Promise.all(writers.map((w) => w.close()));
    for (let k = 0; k < 4; k++) {
        const alone = (kinds[k] === Big5ToCnsStream ? big5ToCns : cnsToBig5)(inputs[k]);
        assert.deepEqual(new Uint8Array(await outputs[k]), alone.output, `stream ${k}`);
        assert.deepEqual(streams[k].faults, alone.faults, `stream ${k}`);
    }
});

test('a stream with no input gives nothing', async () => {
    for (const Kind of [Big5ToCnsStream, CnsToBig5Stream]) {
        const stream = new Kind();
        assert.equal((await through(stream, [])).length, 0);
        assert.deepEqual(stream.faults, []);
        assert.ok(stream instanceof TransformStream);
    }
});

test('core: instances from the bytes and from compiled modules are independent', async () => {
    const wasm = readFileSync(join(packageDir, 'big5cns.wasm'));
    const apis = [await instantiate(wasm), await instantiate(await WebAssembly.compile(wasm)),
        await instantiate(runInNewContext('(b) => new WebAssembly.Module(b)')(wasm))]; // a worker's, say
    const input = mixedCns(20000, 5);
    const expected = cnsToBig5(input);
    const streams = apis.map((api) => new api.CnsToBig5Stream());
    const outputs = await Promise.all(streams.map((s) => through(s, [input.subarray(0, 9999), input.subarray(9999)])));
    for (const [k, api] of apis.entries()) {
        assert.deepEqual(Object.keys(api).sort(),
            ['Big5ToCnsStream', 'CnsToBig5Stream', 'big5ToCns', 'cnsToBig5', 'decodeCns']);
        assert.deepEqual(outputs[k], expected.output);
        assert.deepEqual(streams[k].faults, expected.faults);
        assert.deepEqual(api.big5ToCns(sampleBig5()), big5ToCns(sampleBig5()));
    }
});

test('the package is the library\'s version', () => {
    const header = readFileSync(join(root, 'include/big5cns.h'), 'latin1');
    const version = header.match(/#define BIG5CNS_VERSION "([^"]+)"/)[1];
    assert.equal(JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8')).version, version);
});

test('a stream converts far more than it holds', async () => {
    // 128 MiB of a mixed CNS stream in 64 KiB chunks, made as they are
    // asked for, and a sink that counts what comes out and takes the faults
    // out of the stream's array as it goes: no more than a few chunks are
    // ever between the two, and the array holds only the faults since.
    // A chunk that ends in ASCII and holds nothing back, so that copies of
    // it convert as it does alone.
    const chunk = concat([mixedCns(1 << 16, 22), [0x0a, 0x1b, 0x28, 0x42]]);
    const one = cnsToBig5(chunk);
    const two = cnsToBig5(concat([chunk, chunk]));
    assert.equal(two.output.length, 2 * one.output.length);
    assert.equal(two.faults.length, 2 * one.faults.length);
    const chunks = 2048;
    let made = 0;
    let written = 0;
    let between = 0;
    const source = new ReadableStream({
        pull(controller) {
            if (made === chunks) return controller.close();
            made++;
            between = Math.max(between, made - written);
            controller.enqueue(chunk.slice());
        },
    });
    const stream = new CnsToBig5Stream();
    let out = 0;
    let faults = 0;
    let held = 0;
    await source.pipeThrough(stream).pipeTo(new WritableStream({
        write(piece) {
            written++;
            out += piece.length;
            held = Math.max(held, stream.faults.length);
            faults += stream.faults.splice(0).length;
        },
    }));
    faults += stream.faults.length;
    assert.ok(between <= 4, `${between} chunks between source and sink`);
    assert.ok(held <= 2 * one.faults.length + 2, `${held} faults held`);
    assert.equal(out, chunks * one.output.length);
    assert.equal(faults, chunks * one.faults.length);
});
