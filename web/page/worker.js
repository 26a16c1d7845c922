// SPDX-License-Identifier: BSD-2-Clause
// The page's worker: converts a Blob of any size as a stream, so that memory
// stays the same however large the file is, and the page's thread only
// draws. The build puts the source of the package's core entry
// (BIG5CNS_CORE_SOURCE) and the WebAssembly (BIG5CNS_WASM_BASE64) before
// this text. It is a classic worker, which may import a module from a Blob
// URL where a page from file:// may start no module worker.

const TEXT_SHOWN = 200_000; // characters kept for the page; the UTF-8 copy has all
const FAULTS_SHOWN = 500; // more make the page slow to lay out, and say little more
const CONTEXT_BYTES = 6; // of each fault shown, from its offset on
const CONTEXT_WINDOW = 1 << 16; // faults this close share a read
const PROGRESS_EVERY_MS = 50;
const SEGMENT = 1 << 20;

function decodeBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
}

const coreUrl = URL.createObjectURL(new Blob([BIG5CNS_CORE_SOURCE], { type: 'text/javascript' }));
const ready = import(coreUrl).then((core) => {
    URL.revokeObjectURL(coreUrl);
    return core.instantiate(decodeBase64(BIG5CNS_WASM_BASE64));
});

// Collects bytes into a Blob a megabyte at a time: each part is copied
// into the Blob once full, so the converter's chunks may be reused, and the
// browser may keep the parts out of this worker's memory.
class BlobCollector {
    constructor() {
        this.parts = [];
        this.buffer = new Uint8Array(SEGMENT);
        this.used = 0;
    }

    add(bytes) {
        for (let at = 0; at < bytes.length;) {
            const n = Math.min(bytes.length - at, SEGMENT - this.used);
            this.buffer.set(bytes.subarray(at, at + n), this.used);
            this.used += n;
            at += n;
            if (this.used === SEGMENT) this.seal();
        }
    }

    seal() {
        if (this.used) this.parts.push(new Blob([this.buffer.subarray(0, this.used)]));
        this.used = 0;
    }

    blob(type) {
        this.seal();
        return new Blob(this.parts, { type });
    }
}

// The text of the Big5 side (the input of big5ToCns, the output of
// cnsToBig5), decoded as it streams past: the first characters for the
// page, all of them as UTF-8 for the download.
class TextCollector {
    constructor() {
        this.decoder = new TextDecoder('big5');
        this.encoder = new TextEncoder();
        this.utf8 = new BlobCollector();
        this.shown = '';
        this.length = 0;
    }

    add(bytes, last = false) {
        const text = this.decoder.decode(bytes, { stream: !last });
        this.length += text.length;
        if (this.shown.length < TEXT_SHOWN) this.shown += text.slice(0, TEXT_SHOWN - this.shown.length);
        this.utf8.add(this.encoder.encode(text));
    }
}

async function convert({ job, direction, blob }) {
    const api = await ready;
    const converter = direction === 'big5' ? new api.Big5ToCnsStream() : new api.CnsToBig5Stream();
    const output = new BlobCollector();
    const text = new TextCollector();
    const faults = [];
    let faultCount = 0;
    let seen = 0;
    // The stream's list grows as it finds faults; emptied once read, it
    // keeps a file with millions of them in constant memory too.
    const takeFaults = () => {
        const all = converter.faults;
        for (; seen < all.length; seen++) {
            if (faults.length < FAULTS_SHOWN) faults.push({ kind: all[seen].kind, offset: all[seen].offset });
            faultCount++;
        }
        if (converter.faults === all) all.length = seen = 0;
    };

    let done = 0;
    let reported = 0;
    const count = new TransformStream({
        transform(chunk, controller) {
            done += chunk.byteLength;
            if (direction === 'big5') text.add(chunk);
            const now = Date.now();
            if (now - reported >= PROGRESS_EVERY_MS) {
                reported = now;
                postMessage({ type: 'progress', job, done });
            }
            controller.enqueue(chunk);
        },
    });

    const reader = blob.stream().pipeThrough(count).pipeThrough(converter).getReader();
    for (;;) {
        const { done: end, value } = await reader.read();
        if (end) break;
        output.add(value);
        if (direction === 'cns') text.add(value);
        takeFaults();
    }
    takeFaults();
    text.add(new Uint8Array(0), true);

    postMessage({
        type: 'done', job,
        output: output.blob('application/octet-stream'),
        utf8: text.utf8.blob('text/plain;charset=utf-8'),
        text: text.shown, textLength: text.length,
        faults, faultCount, context: await bytesAt(blob, faults),
    });
}

// The first bytes at each fault, read again from the input: faults close
// together share one read, for each read of a Blob takes a while.
async function bytesAt(blob, faults) {
    const context = [];
    for (let k = 0; k < faults.length;) {
        const start = faults[k].offset;
        let n = 1;
        while (k + n < faults.length && faults[k + n].offset - start < CONTEXT_WINDOW) n++;
        const end = faults[k + n - 1].offset + CONTEXT_BYTES;
        const bytes = new Uint8Array(await blob.slice(start, end).arrayBuffer());
        for (; n > 0; n--, k++) {
            const at = faults[k].offset - start;
            context.push(bytes.slice(at, at + CONTEXT_BYTES));
        }
    }
    return context;
}

self.onmessage = (e) => {
    const job = e.data.job;
    convert(e.data).catch((err) => postMessage({ type: 'error', job, message: String((err && err.message) || err) }));
};
