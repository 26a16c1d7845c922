// SPDX-License-Identifier: BSD-2-Clause
// The test corpora, of the kinds tests/corpus.cpp makes for the C++ tests:
// the whole Big5 code space, mixed Big5 text, a mixed CNS stream with
// broken escapes, random bytes. Deterministic for a seed.

const TRAILS = [];
for (let t = 0x40; t <= 0x7e; t++) TRAILS.push(t);
for (let t = 0xa1; t <= 0xfe; t++) TRAILS.push(t);

// xorshift32: small, and the same in every engine.
function picker(seed) {
    let x = seed >>> 0 || 1;
    const next = () => {
        x ^= x << 13;
        x >>>= 0;
        x ^= x >>> 17;
        x ^= x << 5;
        x >>>= 0;
        return x;
    };
    return {
        below: (n) => next() % n,
        byte: (lo, hi) => lo + (next() % (hi - lo + 1)),
    };
}

/** Every code of the Big5 code space once, a newline after each lead's. */
export function big5CodeSpace() {
    const out = [];
    for (let lead = 0xa1; lead <= 0xf9; lead++) {
        for (const t of TRAILS) out.push(lead, t);
        out.push(0x0a);
    }
    return Uint8Array.from(out);
}

/** ASCII runs, characters of both planes, ESC bytes and stray designators,
 * a lead byte before a newline, pairs outside the code space. */
export function mixedBig5(size, seed) {
    const pick = picker(seed);
    const out = [];
    while (out.length < size) {
        switch (pick.below(10)) {
            case 0:
                for (let n = pick.below(300); n > 0; n--) out.push(pick.byte(0x20, 0x7e));
                break;
            case 1:
                out.push(0x1b, 0x28, 0x42);
                break;
            case 2:
                out.push(0x0a);
                break;
            case 3:
                out.push(pick.byte(0x80, 0xff), pick.byte(0x00, 0xff));
                break;
            default:
                for (let n = pick.below(40); n > 0; n--) out.push(pick.byte(0xa1, 0xf9), TRAILS[pick.below(157)]);
        }
    }
    return Uint8Array.from(out);
}

const ESCAPES = ['\x1b(B', '\x1b$(G', '\x1b$(H', '\x1b(J', '\x1b$)G', '\x1b$(I', '\x1b\x1b', '\x1bX'].map((s) =>
    [...s].map((c) => c.charCodeAt(0)),
);

/** Designators, redundant and invalid escapes, pairs in both planes, ESC
 * as a column byte, 8-bit bytes. */
export function mixedCns(size, seed) {
    const pick = picker(seed);
    const out = [];
    while (out.length < size) {
        switch (pick.below(8)) {
            case 0:
            case 1:
                out.push(...ESCAPES[pick.below(3)]);
                break;
            case 2:
                out.push(...ESCAPES[pick.below(8)]);
                break;
            case 3:
                out.push(pick.byte(0x00, 0xff));
                break;
            case 4:
                out.push(0x1b);
                break;
            default:
                for (let n = pick.below(200); n > 0; n--) out.push(pick.byte(0x21, 0x7e));
        }
    }
    return Uint8Array.from(out);
}

export function randomBytes(size, seed) {
    const pick = picker(seed);
    const out = new Uint8Array(size);
    for (let i = 0; i < size; i++) out[i] = pick.below(256);
    return out;
}
