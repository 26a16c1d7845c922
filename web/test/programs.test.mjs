// SPDX-License-Identifier: BSD-2-Clause
// The package gives the programs' bytes and the C interface's faults, on
// the corpora and on random bytes, whole and through the streams.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { big5CodeSpace, mixedBig5, mixedCns, randomBytes } from './corpus.mjs';
import { capiFaults, concat, program, sampleBig5, through } from './helpers.mjs';
import { big5ToCns, cnsToBig5, Big5ToCnsStream, CnsToBig5Stream } from '../../build/web/package/index.js';

const WHOLE = { b2c: big5ToCns, c2b: cnsToBig5 };
const STREAM = { b2c: Big5ToCnsStream, c2b: CnsToBig5Stream };

// Input for each direction: the Big5 corpora, and for CNS to Big5 the
// CNS corpora and the programs' CNS output of the Big5 ones. Over 1 MiB,
// so that input and output go through the package's buffers more than once.
const big5 = {
    'code space': big5CodeSpace(),
    sample: sampleBig5(),
    mixed: mixedBig5(1 << 21, 7),
    random: randomBytes(1 << 20, 1),
};
const cns = {
    mixed: mixedCns(1 << 21, 8),
    random: randomBytes(1 << 20, 2),
    ...Object.fromEntries(Object.entries(big5).map(([name, text]) => [`${name} as CNS`, program('b2c', text).output])),
};
const cases = [
    ...Object.entries(big5).map(([name, input]) => ({ way: 'b2c', name, input })),
    ...Object.entries(cns).map(([name, input]) => ({ way: 'c2b', name, input })),
];

// Chunks of sizes from 1 byte to 1 MiB, more of them short, from a seed:
// longer than the buffers of the module too.
function chunked(input, seed) {
    const chunks = [];
    let x = seed;
    for (let at = 0; at < input.length; ) {
        x = (x * 1103515245 + 12345) >>> 0;
        const n = Math.min(input.length - at, 1 + (x >>> 8) % (1 << ((x >>> 3) % 21)));
        chunks.push(input.subarray(at, at + n));
        at += n;
    }
    return chunks;
}

for (const { way, name, input } of cases) {
    describe(`${way} ${name}`, () => {
        const expected = program(way, input);
        const faults = capiFaults(way, input);

        test('the C interface reports the faults that the program does', () => {
            assert.deepEqual(faults.map((f) => f.kind), expected.kinds);
        });

        test('whole: the program\'s bytes, the C interface\'s faults', () => {
            const got = WHOLE[way](input);
            assert.ok(Buffer.from(got.output).equals(Buffer.from(expected.output)));
            assert.deepEqual(got.faults, faults);
        });

        test('streamed in chunks of many sizes: the same', async () => {
            const stream = new STREAM[way]();
            const output = await through(stream, chunked(input, input.length));
            assert.ok(Buffer.from(output).equals(Buffer.from(expected.output)));
            assert.deepEqual(stream.faults, faults);
        });
    });
}

test('random text of every fault: the same at every cut, in both directions', async () => {
    // Short, and dense in lead bytes, escapes and faults; each ends inside a character.
    const inputs = {
        b2c: concat([mixedBig5(700, 3), [0xa4]]),
        c2b: concat([mixedCns(1200, 5), [0x1b, 0x24, 0x28, 0x47, 0x44]]),
    };
    const kinds = { b2c: ['incomplete_hanzi'], c2b: ['incomplete_hanzi', 'invalid_escape'] };
    for (const [way, input] of Object.entries(inputs)) {
        const whole = WHOLE[way](input);
        assert.deepEqual([...new Set(whole.faults.map((f) => f.kind))].sort(), kinds[way]);
        for (let cut = 0; cut <= input.length; cut++) {
            const stream = new STREAM[way]();
            const output = await through(stream, [input.subarray(0, cut), input.subarray(cut)]);
            assert.ok(Buffer.from(output).equals(Buffer.from(whole.output)), `${way}, cut at ${cut}`);
            assert.deepEqual(stream.faults, whole.faults, `${way}, cut at ${cut}`);
        }
    }
});
