// SPDX-License-Identifier: BSD-2-Clause
// The main entry in a real browser: Debian's chromium, headless, loads the
// package over HTTP, where it fetches big5cns.wasm from beside it, and
// converts the sample whole and through a stream; the page writes what it
// got into its DOM, which chromium prints. Skipped where there is no
// chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join } from 'node:path';
import { promisify } from 'node:util';
import { capiFaults, concat, packageDir, program, sampleBig5, sampleText } from './helpers.mjs';

const chromium = (spawnSync('/bin/sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).stdout ?? '').trim();

const PAGE = `<!doctype html><meta charset="utf-8"><pre id="result">not run</pre>
<script type="module">
import { big5ToCns, decodeCns, CnsToBig5Stream } from './index.js';
const big5 = new Uint8Array(await (await fetch('sample.big5')).arrayBuffer());
const cns = big5ToCns(big5);
const stream = new CnsToBig5Stream();
const broken = new Uint8Array([...cns.output, 0x1b, 0x58, 0x1b, 0x24, 0x28, 0x47, 0x44]);
const back = await new Response(new Blob([broken]).stream().pipeThrough(stream)).arrayBuffer();
document.getElementById('result').textContent = JSON.stringify({
    cns: [...cns.output], back: [...new Uint8Array(back)], faults: stream.faults, text: decodeCns(cns.output).text,
});
</script>`;

async function serve(files) {
    const types = { '.js': 'text/javascript', '.wasm': 'application/wasm' };
    const server = createServer(async (request, response) => {
        const name = request.url.slice(1);
        try {
            const body = name in files ? files[name] : await readFile(join(packageDir, name));
            response.writeHead(200, { 'content-type': types[extname(name)] ?? 'text/html; charset=utf-8' });
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return server;
}

test('in chromium, the package fetches its module and converts', { skip: !chromium && 'no chromium' }, async () => {
    const server = await serve({ 'test.html': PAGE, 'sample.big5': sampleBig5() });
    try {
        const url = `http://127.0.0.1:${server.address().port}/test.html`;
        // On a loaded machine chromium may dump the page before its module
        // has run, the page still saying "not run": then it loads again.
        let dom = 'not run';
        for (let tries = 0; dom === 'not run' && tries < 3; ++tries) {
            const { stdout } = await promisify(execFile)(chromium, ['--headless=new', '--no-sandbox', '--disable-gpu',
                '--no-first-run', '--virtual-time-budget=10000', '--dump-dom', url], { timeout: 120000, maxBuffer: 1 << 26 });
            dom = stdout.match(/<pre id="result">([^<]*)<\/pre>/)[1];
        }
        const got = JSON.parse(dom.replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"'));
        const cns = program('b2c', sampleBig5()).output;
        const broken = concat([cns, [0x1b, 0x58, 0x1b, 0x24, 0x28, 0x47, 0x44]]); // as the page makes it
        assert.deepEqual(got.cns, [...cns]);
        assert.deepEqual(got.back, [...program('c2b', broken).output]);
        assert.deepEqual(got.faults, capiFaults('c2b', broken));
        assert.equal(got.faults.length, 2);
        assert.equal(got.text, sampleText());
    } finally {
        server.close();
    }
});
