// SPDX-License-Identifier: BSD-2-Clause
// The page's own thread: input, the guess of the direction, and what the
// worker finds. The conversion runs in a worker started from a Blob URL,
// because a page opened from file:// may neither load module scripts nor
// fetch files beside it; the build puts the worker's source, with the
// package's core and the WebAssembly in it, into BIG5CNS_WORKER_SOURCE.
'use strict';

const SNIFF_BYTES = 64 * 1024;
const TEXT_BLOCK = 600;
const TEXT_PER_FRAME = 2000;
const FAULT_MESSAGES = {
    incomplete_hanzi: 'incomplete hanzi',
    invalid_escape: 'invalid escape sequence',
};

const $ = (id) => document.getElementById(id);
let worker = null;
let job = 0;
let urls = [];

// Names what the first bytes look like: the CNS stream is 7-bit with
// designators of a plane; Big5 has bytes from 0x80 up, as lead bytes
// A1-F9 with trail bytes 40-7E or A1-FE.
function sniff(bytes, whole) {
    let high = 0;
    let codes = 0;
    let planes = 0;
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        if (b === 0x1b && bytes[i + 1] === 0x24 && bytes[i + 2] === 0x28 &&
                (bytes[i + 3] === 0x47 || bytes[i + 3] === 0x48)) {
            planes++;
        } else if (b >= 0x80) {
            if (i + 1 === bytes.length && !whole) break; // the trail is past the sample
            const t = bytes[++i];
            high++;
            if (b >= 0xa1 && b <= 0xf9 && ((t >= 0x40 && t <= 0x7e) || (t >= 0xa1 && t <= 0xfe))) codes++;
        }
    }
    const cns = (looks) => ({ direction: 'cns', looks });
    const big5 = (looks) => ({ direction: 'big5', looks });
    if (high === 0 && planes > 0) return cns('a CNS stream: 7-bit, with the designators ESC $ ( G or ESC $ ( H');
    if (high === 0)
        return cns('7-bit text with no designator, read as a CNS stream (plain ASCII reads the same either way)');
    if (codes === high) return big5('Big5 text: its bytes from 0x80 up are Big5 lead and trail bytes');
    const share = Math.floor((100 * codes) / high);
    if (planes > 0) {
        return cns('a CNS stream with stray bytes: it has designators of a plane, ' +
            `but also bytes from 0x80 up (${share}% of them Big5-like)`);
    }
    return big5(`most like Big5 text, but only ${share}% of its bytes from 0x80 up form Big5 codes`);
}

function chosenDirection() {
    return document.querySelector('input[name="direction"]:checked').value;
}

// Pairs of hex digits; spaces, commas and 0x prefixes between them go.
function parseHex(text) {
    const digits = text.replace(/0x/gi, '').replace(/[\s,;:]+/g, '');
    const bad = digits.search(/[^0-9a-f]/i);
    if (bad >= 0) throw new Error(`"${digits[bad]}" is not a hex digit`);
    if (digits.length === 0) throw new Error('no bytes: paste some hex digits first');
    if (digits.length % 2) throw new Error('an odd number of hex digits: the last byte has one');
    const bytes = new Uint8Array(digits.length / 2);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(digits.substr(2 * i, 2), 16);
    return bytes;
}

function startWorker() {
    const source = new Blob([BIG5CNS_WORKER_SOURCE], { type: 'text/javascript' });
    const url = URL.createObjectURL(source);
    const w = new Worker(url, { name: 'big5cns' });
    URL.revokeObjectURL(url);
    w.onmessage = (e) => answer(e.data);
    w.onerror = (e) => {
        e.preventDefault();
        fail(`The converter did not start: ${e.message || 'the browser gave no reason'}.`);
        worker = null;
    };
    return w;
}

function stopWorker() {
    if (worker) worker.terminate();
    worker = null;
}

const number = (n) => n.toLocaleString('en');
const bytesText = (n) => number(n) + (n === 1 ? ' byte' : ' bytes');
const hex = (n, width) => n.toString(16).toUpperCase().padStart(width, '0');

function baseName(name) {
    return name.replace(/\.(big5|b5|cns|txt)$/i, '') || 'converted';
}

function dropUrls() {
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
}

function offerDownload(link, blob, name, what) {
    const url = URL.createObjectURL(blob);
    urls.push(url);
    link.href = url;
    link.download = name;
    const title = document.createElement('strong');
    title.textContent = `Save ${what}`;
    const detail = document.createElement('span');
    detail.textContent = `${name}, ${bytesText(blob.size)}`;
    link.replaceChildren(title, detail);
}

function setStatus(text) {
    $('status').textContent = text;
}

function fail(text) {
    $('result').dataset.state = 'failed';
    $('busy').hidden = true;
    setStatus(text);
    $('result').classList.add('failed');
}

let input = null; // what is being converted: { blob, name, label, looks, guessed, direction }
let opened = 0;

async function open(blob, name, label = name) {
    const mine = ++opened; // a later input wins over one still being read
    $('result').dataset.state = 'reading';
    let sample;
    try {
        sample = new Uint8Array(await blob.slice(0, SNIFF_BYTES).arrayBuffer());
    } catch (err) {
        if (mine === opened) fail(`${label} could not be read: ${err.message}`);
        return;
    }
    if (mine !== opened) return;
    const guess = sniff(sample, blob.size <= SNIFF_BYTES);
    input = { blob, name, label, looks: guess.looks, guessed: guess.direction };
    convert();
}

function convert() {
    if (!input) return;
    const chosen = chosenDirection();
    const direction = chosen === 'auto' ? input.guessed : chosen;
    const from = direction === 'big5' ? 'Big5' : 'the CNS stream';
    const into = direction === 'big5' ? 'the CNS stream' : 'Big5';
    dropUrls();
    stopWorker(); // a conversion still running is no longer wanted
    worker = startWorker();
    job++;

    $('result').hidden = false;
    $('result').classList.remove('failed');
    $('downloads').hidden = true;
    $('faults').hidden = true;
    $('faults').tBodies[0].replaceChildren();
    $('faults-summary').textContent = '';
    $('text').textContent = '';
    $('text-summary').textContent = '';
    $('looks').textContent =
        `${input.label}, ${bytesText(input.blob.size)}: looks like ${input.looks}. ` +
        `Converted ${chosen === 'auto' ? '' : '(as chosen) '}from ${from} into ${into}.`;
    $('progress').value = 0;
    $('progress-text').textContent = '';
    $('busy').hidden = false;
    setStatus('Converting…');
    $('result').dataset.state = 'converting';
    input.direction = direction;
    worker.postMessage({ job, direction, blob: input.blob });
}

function showProgress(done, total) {
    const share = total ? done / total : 1;
    $('progress').value = share;
    $('progress-text').textContent = `${Math.floor(share * 100)}%`;
}

function showFaults(faults, count, context) {
    const body = $('faults').tBodies[0];
    const rows = faults.map((f, k) => {
        const tr = document.createElement('tr');
        const cells = [number(f.offset), '0x' + hex(f.offset, 1),
            FAULT_MESSAGES[f.kind] || f.kind,
            context[k] ? Array.from(context[k], (b) => hex(b, 2)).join(' ') : ''];
        for (const c of cells) {
            const td = document.createElement('td');
            td.textContent = c;
            tr.append(td);
        }
        return tr;
    });
    body.replaceChildren(...rows);
    $('faults').hidden = count === 0;
    $('faults-heading').textContent = count ? `Faults (${number(count)})` : 'Faults';
    $('faults-summary').textContent =
        count === 0 ? 'None: every byte converted as a whole character or designator.'
        : count > faults.length ? `The first ${number(faults.length)} of ${number(count)}, each at the offset of its first byte:`
        : 'Each at the offset of its first byte, from the start of the input:';
}

// Text of many different characters takes the browser long to lay out
// (a font looked up for each), so it goes in as blocks of a few hundred
// characters, cut after a newline where there is one, a few blocks a
// frame: the page answers meanwhile, and a new block leaves the layout of
// those before it as it was. The result is done when all are in.
function showText(text, shown) {
    const pre = $('text');
    pre.replaceChildren();
    let at = 0;
    const step = () => {
        if (shown !== job) return;
        const blocks = [];
        for (const stop = Math.min(at + TEXT_PER_FRAME, text.length); at < stop;) {
            let end = Math.min(at + TEXT_BLOCK, text.length);
            if (end < text.length) {
                const line = text.lastIndexOf('\n', end - 1);
                if (line >= at + TEXT_BLOCK / 2) end = line + 1;
                else if (/[\uD800-\uDBFF]/.test(text[end - 1])) end++; // not between the halves of a pair
            }
            const div = document.createElement('div');
            div.textContent = text.slice(at, end);
            blocks.push(div);
            at = end;
        }
        pre.append(...blocks);
        if (at < text.length) requestAnimationFrame(step);
        else $('result').dataset.state = 'done';
    };
    step();
}

function answer(m) {
    if (m.job !== job) return;
    if (m.type === 'progress') {
        showProgress(m.done, input.blob.size);
    } else if (m.type === 'error') {
        fail(`The conversion failed: ${m.message}`);
        stopWorker();
    } else if (m.type === 'done') {
        const base = baseName(input.name);
        showProgress(1, 1);
        $('busy').hidden = true;
        offerDownload($('download-output'), m.output,
            base + (input.direction === 'big5' ? '.cns' : '.big5'),
            input.direction === 'big5' ? 'the CNS stream' : 'Big5');
        offerDownload($('download-utf8'), m.utf8, base + '.utf8.txt', 'UTF-8 text');
        $('downloads').hidden = false;
        showFaults(m.faults, m.faultCount, m.context);
        showText(m.text, job);
            $('text-summary').textContent = m.textLength > m.text.length
            ? `The first ${number(m.text.length)} of ${number(m.textLength)} characters; the UTF-8 download has them all.`
            : '';
        const faults = m.faultCount === 0 ? 'no fault' : `${number(m.faultCount)} ${m.faultCount === 1 ? 'fault' : 'faults'}`;
        setStatus(`Done: ${bytesText(m.output.size)} of ${input.direction === 'big5' ? 'the CNS stream' : 'Big5'}, ${faults}.`);
        stopWorker();
    }
}

$('file').addEventListener('change', () => {
    const f = $('file').files[0];
    if (f) open(f, f.name);
});

$('hex-form').addEventListener('submit', (e) => {
    e.preventDefault();
    let bytes;
    try {
        bytes = parseHex($('hex').value);
    } catch (err) {
        $('hex-error').textContent = err.message;
        $('hex').setAttribute('aria-invalid', 'true');
        return;
    }
    $('hex-error').textContent = '';
    $('hex').removeAttribute('aria-invalid');
    open(new Blob([bytes]), 'pasted', 'The pasted bytes');
});

for (const r of document.querySelectorAll('input[name="direction"]')) r.addEventListener('change', convert);

$('cancel').addEventListener('click', () => {
    stopWorker();
    job++;
    fail('Cancelled.');
    $('file').focus();
});

// A file dropped anywhere on the page is taken; the drop zone shows it.
const drop = $('drop');
document.addEventListener('dragover', (e) => {
    if (!e.dataTransfer.types.includes('Files')) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    drop.classList.add('over');
});
document.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) drop.classList.remove('over');
});
document.addEventListener('drop', (e) => {
    drop.classList.remove('over');
    const f = e.dataTransfer.files[0];
    if (!f) return;
    e.preventDefault();
    open(f, f.name);
});
