// SPDX-License-Identifier: BSD-2-Clause
// Builds the page as one self-contained index.html, so that it works opened
// from a folder (file://), where the browser loads no module script and
// fetches no file: the style and the script go inline, and the worker's
// source (worker.js, with the package's core entry and the WebAssembly as
// base64) goes in as a string that the page starts from a Blob URL.
//
//   node build.mjs --core CORE.js --wasm big5cns.wasm --out DIR
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const { values: args } = parseArgs({
    options: { core: { type: 'string' }, wasm: { type: 'string' }, out: { type: 'string' } },
});
for (const name of ['core', 'wasm', 'out']) {
    if (!args[name]) {
        console.error('usage: node build.mjs --core CORE.js --wasm big5cns.wasm --out DIR');
        process.exit(2);
    }
}

const read = (name) => readFileSync(join(here, name), 'utf8');
const core = readFileSync(args.core, 'utf8');
if (/^\s*import\b/m.test(core)) {
    console.error(`${args.core}: imports other modules; the page needs the core entry in one file`);
    process.exit(1);
}

// A page from file:// gets a classic worker from a Blob URL but no module
// worker; the worker then imports the core from a Blob URL of its own.
const wasm = readFileSync(args.wasm).toString('base64');
const workerSource = `const BIG5CNS_CORE_SOURCE = ${JSON.stringify(core)};\n` +
    `const BIG5CNS_WASM_BASE64 = '${wasm}';\n${read('worker.js')}`;

// Inline text must not close its element early.
function inline(text, tag) {
    if (text.toLowerCase().includes(`</${tag}`)) throw new Error(`inline ${tag} holds </${tag}`);
    return text;
}
const workerString = JSON.stringify(workerSource).replace(/</g, '\\u003c');

let html = read('index.html');
const put = (marker, text) => {
    if (!html.includes(marker)) throw new Error(`index.html has no ${marker}`);
    html = html.replace(marker, () => text);
};
put('<!-- build: page.css -->', `<style>\n${inline(read('page.css'), 'style')}</style>`);
put('<!-- build: page.js -->',
    `<script>const BIG5CNS_WORKER_SOURCE = ${workerString};</script>\n` +
    `<script>\n${inline(read('page.js'), 'script')}</script>`);

mkdirSync(args.out, { recursive: true });
writeFileSync(join(args.out, 'index.html'), html);
