// SPDX-License-Identifier: BSD-2-Clause
// The corpora of the C++ tests, made the same way: every Big5 code, every
// CNS code as a stream, mixed Big5 text, a CNS stream with broken escapes,
// and random bytes. The programs' output on them is what the page must give.

const ESC = 0x1b;
const ascii = (s) => Array.from(s, (c) => c.charCodeAt(0));

// A small seeded generator (xorshift32), so that every run sees the same bytes.
function picker(seed) {
  let x = seed >>> 0 || 1;
  const next = () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>>= 0);
  };
  return {
    next,
    below: (n) => next() % n,
    byte: (lo, hi) => lo + (next() % (hi - lo + 1)),
  };
}

// Each lead's 157 codes on a line of their own.
export function big5CodeSpace() {
  const out = [];
  for (let lead = 0xa1; lead <= 0xf9; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++)
      if (trail <= 0x7e || trail >= 0xa1) out.push(lead, trail);
    out.push(0x0a);
  }
  return Uint8Array.from(out);
}

// Each row of both planes after its designator, a newline in ASCII between.
export function cnsCodeSpace() {
  const out = [];
  for (const final of [0x47, 0x48]) {
    for (let row = 0x21; row <= 0x7e; row++) {
      out.push(ESC, 0x24, 0x28, final);
      for (let column = 0x21; column <= 0x7e; column++) out.push(row, column);
      out.push(ESC, 0x28, 0x42, 0x0a);
    }
  }
  return Uint8Array.from(out);
}

export function mixedBig5(size, seed) {
  const pick = picker(seed);
  const out = [];
  while (out.length < size) {
    switch (pick.below(10)) {
    case 0: // an ASCII run of up to a few hundred bytes
      for (let n = pick.below(300); n > 0; n--) out.push(pick.byte(0x20, 0x7e));
      break;
    case 1: out.push(...ascii('\x1B(B')); break;
    case 2: out.push(0x0a); break;
    case 3: out.push(pick.byte(0x80, 0xff), pick.byte(0x00, 0xff)); break; // a pair of any bytes
    default: // a run of characters of the code space, either plane
      for (let n = pick.below(40); n > 0; n--) {
        const t = pick.below(157);
        out.push(pick.byte(0xa1, 0xf9), t < 63 ? t + 0x40 : t + 0x62);
      }
    }
  }
  return Uint8Array.from(out);
}

export function mixedCns(size, seed) {
  const pick = picker(seed);
  const escapes = ['\x1B(B', '\x1B$(G', '\x1B$(H', '\x1B(J', '\x1B$)G', '\x1B$(I', '\x1B\x1B', '\x1BX'].map(ascii);
  const out = [];
  while (out.length < size) {
    switch (pick.below(8)) {
    case 0:
    case 1: out.push(...escapes[pick.below(3)]); break;
    case 2: out.push(...escapes[pick.below(8)]); break;
    case 3: out.push(pick.byte(0x00, 0xff)); break;
    case 4: out.push(ESC); break;
    default:
      for (let n = pick.below(200); n > 0; n--) out.push(pick.byte(0x21, 0x7e));
    }
  }
  return Uint8Array.from(out);
}

export function randomBytes(size, seed) {
  const pick = picker(seed);
  const out = new Uint8Array(size);
  for (let i = 0; i < size; i++) out[i] = pick.next() & 0xff;
  return out;
}

// `count` copies of `bytes` one after another: a large file from a small one.
export function repeated(bytes, count) {
  const out = new Uint8Array(bytes.length * count);
  for (let k = 0; k < count; k++) out.set(bytes, k * bytes.length);
  return out;
}
