// SPDX-License-Identifier: BSD-2-Clause
// wasm_memory.mjs PACKAGE BIG5 CNS ROUNDS: the best seconds of ROUNDS for
// the npm package's big5ToCns and cnsToBig5 on the files' bytes, in
// memory, under Node; one "name seconds" line each.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [packageDir, big5Path, cnsPath, roundsArg] = process.argv.slice(2);
const { big5ToCns, cnsToBig5 } = await import(pathToFileURL(join(packageDir, 'index.js')).href);
const big5 = new Uint8Array(readFileSync(big5Path));
const cns = new Uint8Array(readFileSync(cnsPath));
const rounds = Number(roundsArg);

// The engine compiles the module at first for a quick start, and again
// for speed once it runs hot: the rounds come after that, as in a page
// that has converted for a while.
function warm(f) {
    for (const start = performance.now(); performance.now() - start < 500; ) f();
}

function best(f) {
    warm(f);
    let t = Infinity;
    for (let i = 0; i < rounds; i++) {
        const s = process.hrtime.bigint();
        f();
        t = Math.min(t, Number(process.hrtime.bigint() - s) / 1e9);
    }
    return t;
}

const cases = {
    'wasm big5>cns': () => big5ToCns(big5),
    'wasm cns>big5': () => cnsToBig5(cns),
};
for (const [name, f] of Object.entries(cases)) console.log(`${name} ${best(f).toFixed(6)}`);
