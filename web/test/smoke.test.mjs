// SPDX-License-Identifier: BSD-2-Clause
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { big5ToCns, cnsToBig5, decodeCns } from '../../build/web/package/index.js';

test('a character goes there and back', () => {
    const cns = big5ToCns(new Uint8Array([0xa4, 0x40]));
    assert.deepEqual([...cns.output], [0x1b, 0x24, 0x28, 0x47, 0x44, 0x21, 0x1b, 0x28, 0x42]);
    assert.deepEqual([...cnsToBig5(cns.output).output], [0xa4, 0x40]);
    assert.equal(decodeCns(cns.output).text, '一');
});
