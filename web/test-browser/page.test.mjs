// SPDX-License-Identifier: BSD-2-Clause
// The page in a real browser, opened as file:// from build/web/page/: its
// downloads against the programs' output byte for byte and its faults
// against the C interface's, on the package tests' corpora; the decoded
// text, keyboard use and a phone's width; screenshots kept in
// build/web/artefacts/. Run by run.sh, which sets the environment.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import * as corpus from '../test/corpus.mjs';
import { capiFaults, program } from '../test/helpers.mjs';

const root = process.env.BIG5CNS_ROOT;
const require = createRequire(join(process.env.BIG5CNS_TEST_DEPS, 'package.json'));
const { chromium } = require('playwright-core');

const pageUrl = pathToFileURL(join(root, 'build/web/page/index.html')).href;
const work = join(root, 'build/web/test-browser');
const artefacts = join(root, 'build/web/artefacts');
const files = join(work, 'corpora');

const FAULT_TEXT = { incomplete_hanzi: 'incomplete hanzi', invalid_escape: 'invalid escape sequence' };

const WAYS = { big5: 'b2c', cns: 'c2b' };
const run = (direction, input) => {
    const r = program(WAYS[direction], input);
    return { output: Buffer.from(r.output), kinds: r.kinds };
};

// Each row of both planes after its designator, a newline in ASCII between.
function cnsCodeSpace() {
    const out = [];
    for (const final of [0x47, 0x48]) {
        for (let row = 0x21; row <= 0x7e; row++) {
            out.push(0x1b, 0x24, 0x28, final);
            for (let column = 0x21; column <= 0x7e; column++) out.push(row, column);
            out.push(0x1b, 0x28, 0x42, 0x0a);
        }
    }
    return Uint8Array.from(out);
}

const repeated = (bytes, count) => Buffer.concat(Array(count).fill(bytes));

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const hexByte = (b) => b.toString(16).toUpperCase().padStart(2, '0');

// Each corpus with the direction that the page should guess for it, or the
// one chosen where the bytes look like neither.
const sample = readFileSync(join(root, 'examples/sample.big5'));
const sampleCns = run('big5', sample).output;
// The sample's stream with its second designator of plane 1 broken, and
// a designator and a row byte at the end: a few faults to look at.
const plane1 = Buffer.from('\x1B$(G', 'latin1');
const second = sampleCns.indexOf(plane1, sampleCns.indexOf(plane1) + 1);
const sampleBroken = Buffer.concat([sampleCns.subarray(0, second), Buffer.from('\x1B$)G', 'latin1'),
    sampleCns.subarray(second + plane1.length), plane1, Buffer.from('D')]);
const cases = [
    { name: 'sample.big5', bytes: sample, direction: 'big5', looks: 'Big5 text' },
    { name: 'sample.cns', bytes: sampleCns, direction: 'cns', looks: 'a CNS stream' },
    { name: 'sample-broken.cns', bytes: sampleBroken, direction: 'cns', looks: 'a CNS stream' },
    { name: 'empty.cns', bytes: Buffer.alloc(0), direction: 'cns', looks: '7-bit text with no designator' },
    { name: 'codespace.big5', bytes: corpus.big5CodeSpace(), direction: 'big5', looks: 'Big5 text' },
    { name: 'codespace.cns', bytes: cnsCodeSpace(), direction: 'cns', looks: 'a CNS stream' },
    { name: 'mixed.big5', bytes: corpus.mixedBig5(1 << 20, 1), direction: 'big5', looks: 'most like Big5' },
    { name: 'mixed.cns', bytes: corpus.mixedCns(1 << 20, 2), direction: 'cns', looks: 'a CNS stream with stray bytes' },
    { name: 'random-as.big5', bytes: corpus.randomBytes(1 << 18, 3), direction: 'big5', choose: true },
    { name: 'random-as.cns', bytes: corpus.randomBytes(1 << 18, 4), direction: 'cns', choose: true },
    // 100 MiB: many chunks of the stream, and many megabyte parts of each download.
    { name: 'large.big5', bytes: repeated(corpus.mixedBig5(1 << 20, 5), 100), direction: 'big5', looks: 'most like Big5' },
];

let context;
let profile;
let reference; // a blank tab that decodes the programs' Big5 as the browser does

before(async () => {
    mkdirSync(files, { recursive: true });
    mkdirSync(artefacts, { recursive: true });
    for (const c of cases) {
        c.path = join(files, c.name);
        writeFileSync(c.path, c.bytes);
        c.expected = run(c.direction, c.bytes).output;
        c.faults = capiFaults(WAYS[c.direction], c.bytes);
        c.big5Path = c.direction === 'big5' ? c.path : join(files, c.name + '.out.big5');
        if (c.direction === 'cns') writeFileSync(c.big5Path, c.expected);
    }
    const blank = join(work, 'blank.html');
    writeFileSync(blank, '<!doctype html><meta charset="utf-8"><title>reference</title><input type="file" id="f">');

    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'];
    profile = mkdtempSync(join(tmpdir(), 'big5cns-chromium-')); // a fresh --user-data-dir
    context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.BIG5CNS_CHROMIUM,
        headless: true,
        chromiumSandbox: process.getuid() !== 0, // --no-sandbox as root only
        args,
        acceptDownloads: true,
        viewport: { width: 1100, height: 900 },
    });
    reference = await context.newPage();
    await reference.goto(pathToFileURL(blank).href);
});

after(async () => {
    await context?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
    rmSync(files, { recursive: true, force: true });
});

// A fresh page, failing the test on any error that the page reports.
async function openPage(width = 1100) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    await page.setViewportSize({ width, height: 900 });
    await page.goto(pageUrl);
    page.errors = errors;
    return page;
}

async function finished(page) {
    await page.locator('#result[data-state="done"], #result[data-state="failed"]').waitFor({ timeout: 120_000 });
    assert.deepEqual(page.errors, []);
    assert.match(await page.locator('#status').textContent(), /^Done: /);
}

async function download(page, id) {
    const [d] = await Promise.all([page.waitForEvent('download'), page.locator(id).click()]);
    return { name: d.suggestedFilename(), bytes: readFileSync(await d.path()) };
}

// The UTF-8 of the Big5 in a file, as this browser's TextDecoder gives it.
async function browserUtf8Digest(path) {
    await reference.setInputFiles('#f', path);
    return reference.evaluate(async () => {
        const big5 = new Uint8Array(await document.getElementById('f').files[0].arrayBuffer());
        const utf8 = new TextEncoder().encode(new TextDecoder('big5').decode(big5));
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', utf8));
        return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
    });
}

// A fault as the page lists it: the offset, in hex, the message, the input's bytes there.
const row = (input) => ({ kind, offset }) => [offset.toLocaleString('en'), '0x' + offset.toString(16).toUpperCase(),
    FAULT_TEXT[kind], Array.from(input.subarray(offset, offset + 6), hexByte).join(' ')];

async function faultRows(page) {
    return page.locator('#faults tbody tr').evaluateAll((rows) =>
        rows.map((r) => Array.from(r.cells, (c) => c.textContent)));
}

test('downloads are the programs\' output byte for byte, and the faults the C interface\'s', async (t) => {
    for (const c of cases) {
        await t.test(c.name, async () => {
            const page = await openPage();
            if (c.choose) await page.getByLabel(c.direction === 'big5' ? 'Big5 → CNS stream' : 'CNS stream → Big5').check();
            await page.getByLabel('Drop a file here, or choose one:').setInputFiles(c.path);
            await finished(page);
            if (c.looks) assert.match(await page.locator('#looks').textContent(), new RegExp(`looks like ${c.looks}`));
            const count = c.faults.length;
            assert.equal(await page.locator('#faults-heading').textContent(),
                count ? `Faults (${count.toLocaleString('en')})` : 'Faults', `${c.name}: as many faults as the C interface`);
            assert.deepEqual(await faultRows(page), c.faults.slice(0, 500).map(row(c.bytes)), `${c.name}: the first faults`);

            const output = await download(page, '#download-output');
            const base = c.name.replace(/\.(big5|cns)$/, '');
            assert.equal(output.name, base + (c.direction === 'big5' ? '.cns' : '.big5'));
            assert.ok(output.bytes.equals(c.expected), `${c.name}: converted bytes differ from the program's`);

            const utf8 = await download(page, '#download-utf8');
            assert.equal(utf8.name, base + '.utf8.txt');
            assert.equal(sha256(utf8.bytes), await browserUtf8Digest(c.big5Path), `${c.name}: UTF-8 copy differs`);
            await page.close();
        });
    }
});

test('the sample\'s text as it reads, from Big5 and from the stream', async () => {
    const text = readFileSync(join(root, 'examples/sample.utf8.txt'), 'utf8');
    for (const name of ['sample.big5', 'sample.cns']) {
        const page = await openPage();
        await page.getByLabel('Drop a file here, or choose one:').setInputFiles(join(files, name));
        await finished(page);
        assert.equal(await page.locator('#text').textContent(), text, name);
        assert.equal(await page.locator('#faults tbody tr').count(), 0, name);
        await page.close();
    }
});

// a, ESC ( J, b, ESC $ ) G, c, ESC ESC ( B, d, A440 in plane 1, and a row
// byte at the end: three escapes that are no designator and a cut hanzi.
const broken = '61 1B 28 4A 62 1B 24 29 47 63 1B 1B 28 42 64 1B 24 28 47 44 21 44';

test('a stream with broken escapes, pasted as hex with the keyboard alone', async () => {
    const page = await openPage();
    await page.getByLabel('…or paste bytes as hex').focus();
    await page.keyboard.type(broken);
    await page.keyboard.press('Tab'); // to the button
    await page.keyboard.press('Enter');
    await finished(page);

    const bytes = Buffer.from(broken.replace(/ /g, ''), 'hex');
    const expected = [
        { kind: 'invalid_escape', offset: 1 },
        { kind: 'invalid_escape', offset: 5 },
        { kind: 'invalid_escape', offset: 10 },
        { kind: 'incomplete_hanzi', offset: 21 },
    ];
    const program = run('cns', bytes);
    assert.deepEqual(capiFaults('c2b', bytes), expected);
    assert.deepEqual(program.kinds, expected.map((f) => f.kind));
    assert.deepEqual(await faultRows(page), expected.map(row(bytes)));
    assert.equal(await page.locator('tbody tr:first-child td:last-child').textContent(), '1B 28 4A 62 1B 24');
    assert.equal(await page.locator('#faults-heading').textContent(), 'Faults (4)');
    assert.equal(await page.locator('#text').textContent(), 'abGc(Bd一');
    assert.ok((await download(page, '#download-output')).bytes.equals(program.output));

    // Tab reaches every control, the fault list and the text, in order.
    await page.locator('h1').click(); // where the next Tab starts
    const reached = [];
    for (let n = 0; n < 20 && !reached.includes('text'); n++) {
        await page.keyboard.press('Tab');
        reached.push(await page.evaluate(() => {
            const e = document.activeElement;
            return e.id || (e.name === 'direction' ? 'direction' : e.className) || e.tagName;
        }));
    }
    assert.deepEqual(reached.filter((id, k) => id !== reached[k - 1]),
        ['file', 'hex', 'hex-submit', 'direction', 'download-output', 'download-utf8', 'table-wrap', 'text']);
    await page.close();
});

test('a hex paste that is no bytes is answered, and converts nothing', async () => {
    const page = await openPage();
    for (const [text, message] of [['41 4', /odd number/], ['41 zz', /"z" is not a hex digit/], [' ,', /no bytes/]]) {
        await page.getByLabel('…or paste bytes as hex').fill(text);
        await page.getByRole('button', { name: 'Convert the bytes' }).click();
        assert.match(await page.getByRole('alert').textContent(), message);
        assert.equal(await page.getByLabel('…or paste bytes as hex').getAttribute('aria-invalid'), 'true');
        assert.ok(await page.locator('#result').isHidden());
    }
    await page.close();
});

test('a dropped file, and the direction changed after', async () => {
    const page = await openPage();
    const cns = cases.find((c) => c.name === 'sample.cns');
    const dropped = await page.evaluateHandle((bytes) => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(bytes)], 'dropped.cns'));
        return dt;
    }, Array.from(cns.bytes));
    await page.dispatchEvent('#drop', 'dragover', { dataTransfer: dropped });
    await page.dispatchEvent('#drop', 'drop', { dataTransfer: dropped });
    await finished(page);
    assert.ok((await download(page, '#download-output')).bytes.equals(cns.expected));

    // The same bytes read as Big5 are 7-bit: the CNS stream gives them back.
    await page.getByLabel('Big5 → CNS stream').check();
    await finished(page);
    const again = await download(page, '#download-output');
    assert.equal(again.name, 'dropped.cns');
    assert.ok(again.bytes.equals(run('big5', cns.bytes).output));
    await page.close();
});

test('at a desktop\'s and a phone\'s width nothing runs off the side', async (t) => {
    for (const [width, shot] of [[1100, 'page.png'], [390, 'page-phone.png']]) {
        await t.test(`${width} pixels`, async () => {
            const page = await openPage(width);
            for (const name of ['mixed.cns', 'sample-broken.cns']) { // long lines and many faults, then a few
                await page.getByLabel('Drop a file here, or choose one:').setInputFiles(join(files, name));
                await finished(page);
                const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
                assert.equal(overflow, 0, name);
            }
            assert.equal(await page.locator('#faults tbody tr').count(), 2);
            await page.screenshot({ path: join(artefacts, shot), fullPage: true });
            await page.close();
        });
    }
});

test('a conversion under way shows its progress, leaves the page usable, and cancels', async () => {
    // A GiB of zeros, a sparse file: ASCII, long enough to be under way
    // whenever the button is pressed.
    const huge = join(files, 'huge-zeros.cns');
    closeSync(openSync(huge, 'w'));
    truncateSync(huge, 1 << 30);
    const page = await openPage();
    await page.getByLabel('Drop a file here, or choose one:').setInputFiles(huge);
    await page.waitForFunction(() => document.getElementById('progress').value > 0, null, { timeout: 60_000 });
    await page.getByLabel('…or paste bytes as hex').fill('41 42'); // the page's thread is free meanwhile
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.locator('#status').textContent(), 'Cancelled.');
    assert.ok(await page.locator('#progress').evaluate((p) => p.value < 1));
    assert.ok(await page.locator('#downloads').isHidden());

    await page.getByRole('button', { name: 'Convert the bytes' }).click();
    await finished(page);
    assert.equal(await page.locator('#text').textContent(), 'AB');
    await page.close();
    rmSync(huge);
});
