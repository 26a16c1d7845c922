// SPDX-License-Identifier: BSD-2-Clause
// 64 bytes of the CNS text stream at a time with AVX-512, ASCII, pairs and
// designators mixed as they come; the same bytes as the byte loop.
#include "cnstobig5_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "vector512.h"

BIG5CNS_AVX512_CODE_BEGIN

namespace big5cns {

namespace {

using namespace avx512;

constexpr OffsetPermutes CNS_TO_BIG5_PERMUTES = offset_permutes(CNS_TO_BIG5_ROWS, CNS_INDEX_LAST);
static_assert(same_offsets(CNS_TO_BIG5_PERMUTES, CNS_TO_BIG5_TABLE, CNS_INDEX_LAST));
static_assert(CNS_TO_BIG5_PERMUTES.rounds == 3); // breakpoints in a bucket at most

// The bytes of v equal to those of splat.
BIG5CNS_AVX512 inline std::uint64_t equal(__m512i v, __m512i splat) {
    return _mm512_cmpeq_epi8_mask(v, splat);
}

// 32 CNS indexes (16-bit lanes) to their Big5 codes, lead byte low, all in
// 16 bits. Lanes outside the code space give what they give.
BIG5CNS_AVX512 inline __m512i big5_codes(__m512i index) {
    return big5_bytes<Lanes512>(_mm512_add_epi16(index, offsets32<CNS_TO_BIG5_PERMUTES>(index)));
}

} // namespace

BIG5CNS_AVX512 void cns_indexes_to_big5_avx512(std::uint8_t* from, std::uint8_t* const to) {
    for (; to - from >= 64; from += 64)
        _mm512_storeu_si512(from, big5_codes(_mm512_loadu_si512(from)));
    if (from == to) return;
    const auto lanes = static_cast<__mmask32>(_bzhi_u32(~0u, static_cast<unsigned>(to - from) / 2));
    _mm512_mask_storeu_epi16(from, lanes, big5_codes(_mm512_maskz_loadu_epi16(lanes, from)));
}

namespace {

// The bytes of the designators, from their table: ESC ( B, ESC $ ( G and
// ESC $ ( H.
constexpr const std::uint8_t* TO_ASCII = DESIGNATORS[SHIFT_ASCII].bytes;
constexpr const std::uint8_t* TO_PLANE1 = DESIGNATORS[SHIFT_PLANE1].bytes;
constexpr const std::uint8_t* TO_PLANE2 = DESIGNATORS[SHIFT_PLANE2].bytes;
static_assert(TO_ASCII[1] == TO_PLANE1[2] && TO_PLANE1[1] == TO_PLANE2[1] &&
              TO_PLANE1[2] == TO_PLANE2[2]); // ( and $ ( shared
static_assert(DESIGNATORS[SHIFT_ASCII].size == 3 && DESIGNATORS[SHIFT_PLANE1].size == 4 &&
              DESIGNATORS[SHIFT_PLANE2].size == 4);

// The vectors of one value that the blocks test and add, made once a call
// and held in registers: the compiler would build each again from a
// scalar at every block, an instruction and a shuffle each, where the
// shuffles are what a block waits for.
struct Splats {
    __m512i esc, paren, dollar;             // ESC, ( and $
    __m512i to_ascii, to_plane1, to_plane2; // B, G and H
    __m512i first, span;                    // of the rows: CNS_FIRST, CNS_LAST - CNS_FIRST
    __m512i plane;                          // CNS_PER_PLANE in 16-bit lanes
    __m512i iota;                           // 0, 1, ... 63
};

// v as a value the compiler cannot rebuild from a constant; over SIMDe,
// whose vectors are no registers, v as it is.
BIG5CNS_AVX512 inline __m512i held(__m512i v) {
#if !defined(BIG5CNS_EMULATED)
    __asm__("" : "+v"(v));
#endif
    return v;
}

BIG5CNS_AVX512 inline __m512i splat8(std::uint8_t byte) {
    return held(_mm512_set1_epi8(static_cast<char>(byte)));
}

BIG5CNS_AVX512 inline Splats make_splats() {
    return Splats{splat8(ESC),
                  splat8(TO_ASCII[1]),
                  splat8(TO_PLANE1[1]),
                  splat8(TO_ASCII[2]),
                  splat8(TO_PLANE1[3]),
                  splat8(TO_PLANE2[3]),
                  splat8(CNS_FIRST),
                  splat8(CNS_LAST - CNS_FIRST),
                  held(_mm512_set1_epi16(CNS_PER_PLANE)),
                  held(_mm512_load_si512(IOTA.bytes))};
}

constexpr std::uint64_t LAST_BYTE = std::uint64_t{1} << BLOCK_LAST;

// What a block hands to the next: all that its classification needs from
// the blocks before, a few bits that the next block takes in a step or
// two. The bytes before it the next block loads itself.
struct Carry {
    std::uint64_t plane = 0, plane2 = 0; // 1 where the block starts in a plane, in plane 2
    std::uint64_t column = 0; // 1 where byte 0 is the column of a row that ended the last block
    // An escape begun at the last block's end: the bit where a designator
    // of four bytes that it begins ends in this block (one of three bytes
    // ends a bit lower), 0 for none; and its bytes, 0 to 3.
    std::uint64_t escape_end = 0;
    std::uint32_t escape = 0;
};

// The designators that end in a block, as masks of their last bytes, those
// cut by its start included; and an escape cut by its end.
struct Designators {
    std::uint64_t to_ascii, to_plane1, to_plane2; // ESC ( B, ESC $ ( G, ESC $ ( H
    std::uint64_t bytes;                          // every byte of them
    std::uint64_t cut;                            // those of that escape, to the end
    std::uint64_t escape_start;                   // its first byte, as bit 0 to 2 of the last three
};

// From the bytes at in and the three before it: each designator's bytes
// compared where they stand, masks that need nothing of the last block.
// An ESC in the last three bytes that begins no designator ending here
// is cut by the end: whether it is one the next block says, and where it
// is not, the blocks stop at it as they would at any other escape.
BIG5CNS_STAGE Designators find_designators(__m512i v, __m512i before1, __m512i before2,
                                           __m512i before3, std::uint64_t esc, const Splats& s) {
    Designators d;
    const std::uint64_t esc_paren =
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(before2, s.esc), before1, s.paren);
    d.to_ascii = _mm512_mask_cmpeq_epi8_mask(esc_paren, v, s.to_ascii);
    const std::uint64_t esc_dollar_paren = _mm512_mask_cmpeq_epi8_mask(
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(before3, s.esc), before2, s.dollar),
        before1, s.paren);
    d.to_plane1 = _mm512_mask_cmpeq_epi8_mask(esc_dollar_paren, v, s.to_plane1);
    d.to_plane2 = _mm512_mask_cmpeq_epi8_mask(esc_dollar_paren, v, s.to_plane2);
    const std::uint64_t planes = d.to_plane1 | d.to_plane2, ends = d.to_ascii | planes;
    d.bytes = ends | ends >> 1 | ends >> 2 | planes >> 3;
    const std::uint64_t tail = (esc & ~d.bytes) >> (BLOCK_LAST - 2);
    d.escape_start = tail & (0 - tail); // the first
    d.cut = 0 - (d.escape_start << (BLOCK_LAST - 2));
    return d;
}

// The bytes of text in a plane and in plane 2 (designators included): each
// byte is in the state of the last designator that ends at it or before,
// and those before the first in the carried one.
struct ByteStates {
    std::uint64_t in_plane, in_plane2;
};

BIG5CNS_STAGE ByteStates find_states(const Designators& d, const Carry& c) {
    // The carried state joins the starts, which costs less here than a
    // carry: byte 0 may then count in it where a designator cut by the
    // start ends there, and its bytes are dropped all the same.
    return ByteStates{runs_from(d.to_plane1 | d.to_plane2 | c.plane, d.to_ascii),
                      runs_from(d.to_plane2 | c.plane2, d.to_ascii | d.to_plane1)};
}

// Each pair's Big5 code, lead byte low, in 16-bit lanes in order of their
// columns: the row byte is the one before its column, from the load at
// in - 1, which also gives that of a pair cut by the block's start.
BIG5CNS_STAGE __m512i find_codes(__m512i v, __m512i before, std::uint64_t columns,
                                 std::uint64_t in_plane2, const Splats& s) {
    const __m512i row =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(columns, before)));
    const __m512i column =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(columns, v)));
    __m512i index = cns_index<Lanes512>(row, column, _mm512_setzero_si512());
    index = _mm512_mask_add_epi16(index, static_cast<__mmask32>(_pext_u64(in_plane2, columns)),
                                  index, s.plane);
    return big5_codes(index); // lanes past the pairs go unused
}

// A block classified, for its output: its bytes, its units, where they
// stop, and the carried state at its start.
struct Classified {
    __m512i v, before;     // the bytes at in and at in - 1
    std::uint64_t columns; // of pairs, a column at byte 0 included
    std::uint64_t written; // bytes that give output: ASCII and pairs
    std::uint64_t in_plane, in_plane2;
    std::uint64_t stops;  // units for the byte loop
    std::uint64_t cut;    // not 0 where a unit cut by the start fails
    std::uint64_t column; // 1 where byte 0 is a column
    std::uint32_t escape; // bytes of an escape cut by the start
    std::int32_t state;   // at the start
};

// The pairs' rows and columns in the block: a row at the end has its
// column in the next block, one at byte 0 its row in the last.
constexpr std::uint64_t pairs_of(std::uint64_t columns) {
    return columns | columns >> 1;
}

// The bytes at in - k, but those before in, which are 0: the first block
// reads nothing before in.
template <int K> BIG5CNS_AVX512 inline __m512i shifted_in(__m512i v, const Splats& s) {
    return _mm512_maskz_permutexvar_epi8(~std::uint64_t{0} << K,
                                         _mm512_sub_epi8(s.iota, _mm512_set1_epi8(K)), v);
}

// The block of 64 bytes at in, with c from the blocks before (none, for
// First: nothing before in is read), and c moved on to the next block's,
// which holds where the block takes every unit. Its output comes in a
// step of its own, with the next block: neither waits on the other, and
// the processor works on both at once. The output goes first, the longer
// chain (codes, permutes, compresses), so that the next block's
// classification fills the ports while it waits.
template <bool First>
BIG5CNS_STAGE Classified classify(const std::uint8_t* in, Carry& c, const Splats& s) {
    Classified k;
    k.v = _mm512_loadu_si512(in);
    k.before = First ? shifted_in<1>(k.v, s) : _mm512_loadu_si512(in - 1);
    const std::uint64_t esc = equal(k.v, s.esc);
    k.state = static_cast<std::int32_t>(c.plane + c.plane2);
    k.column = c.column;
    k.escape = c.escape;
    if (esc == 0 && c.plane == 0 && c.escape == 0) { // ASCII throughout
        k.columns = k.in_plane = k.in_plane2 = k.stops = k.cut = 0;
        k.written = ~std::uint64_t{0};
        c = Carry{};
        return k;
    }
    const Designators d =
        find_designators(k.v, k.before, First ? shifted_in<2>(k.v, s) : _mm512_loadu_si512(in - 2),
                         First ? shifted_in<3>(k.v, s) : _mm512_loadu_si512(in - 3), esc, s);
    const ByteStates b = find_states(d, c);
    const std::uint64_t text = b.in_plane & ~d.bytes; // in a plane, the escape cut by the end in
    k.in_plane = text & ~d.cut;
    k.in_plane2 = b.in_plane2 & ~(d.bytes | d.cut);
    const std::uint64_t ascii = ~(b.in_plane | d.bytes | d.cut);

    // Units: rows from the start of each run of a plane, but a column at
    // byte 0; they stop at an escape that is no designator and at a pair
    // that is not both bytes in the rows, but a row at the end, whose
    // column the next block checks. The escape cut by the end only ends
    // the last run: the rows before it need not wait for it.
    const std::uint64_t rows = firsts_of_twos(text & ~c.column) & ~d.cut;
    k.columns = rows << 1 | c.column;
    k.written = ascii | pairs_of(k.columns);
    const std::uint64_t in_rows = _mm512_cmple_epu8_mask(_mm512_sub_epi8(k.v, s.first), s.span);
    const std::uint64_t good = k.in_plane & in_rows;
    k.stops = (ascii & esc) | (rows & ~(good & (good >> 1 | LAST_BYTE)));
    // A unit cut by the start: the column must be good, the escape a
    // designator that ends where its bytes before say.
    k.cut = (c.column & ~good) | (c.escape_end & ~(d.to_ascii << 1 | d.to_plane1 | d.to_plane2));

    c = Carry{b.in_plane >> BLOCK_LAST, b.in_plane2 >> BLOCK_LAST, rows >> BLOCK_LAST,
              d.escape_start,
              static_cast<std::uint32_t>(_mm_popcnt_u64(0 - (d.escape_start << (BLOCK_LAST - 2))))};
    return k;
}

// The output of the units of k among keep at out, moving out past it:
// ASCII bytes as they are, each pair its code, designators nothing. A pair
// cut by the start has its lead byte before the block's bytes, its trail
// byte at byte 0. Stores 64 bytes from out + k.column, where it gives
// k.column bytes and more: 64 past its output at most, and, as its output
// is never longer than its input, within the bytes read from out on.
static_assert(sizeof(__m512i) == CNS_BLOCK_AVX512_READS &&
              sizeof(__m512i) <= CNS_BLOCK_AVX512_STORES);
BIG5CNS_STAGE void emit(const Classified& k, std::uint64_t keep, std::uint8_t*& out,
                        const Splats& s) {
    const std::uint64_t written = k.written & keep;
    if (k.columns == 0) { // ASCII and designators: no codes to find
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(written, k.v));
        out += _mm_popcnt_u64(written);
        return;
    }
    const __m512i codes = find_codes(k.v, k.before, k.columns, k.in_plane2, s);
    const __m512i trails_first = _mm512_permutexvar_epi8(
        _mm512_add_epi8(s.iota, _mm512_set1_epi8(static_cast<char>(k.column))), codes);
    const __m512i payload = _mm512_mask_expand_epi8(k.v, pairs_of(k.columns), trails_first);
    *out = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(codes)));
    _mm512_storeu_si512(out + k.column, _mm512_maskz_compress_epi8(written, payload));
    out += k.column + _mm_popcnt_u64(written);
}

} // namespace

BIG5CNS_AVX512 const std::uint8_t* cns_blocks_avx512(const std::uint8_t* in,
                                                     const std::uint8_t* const readable,
                                                     ShiftState& state, std::uint8_t*& out) {
    if (readable - in < CNS_BLOCK_AVX512_READS) return in;
    Carry c;
    c.plane = number_of(state) != number_of(SHIFT_ASCII);
    c.plane2 = number_of(state) == number_of(SHIFT_PLANE2);
    std::uint8_t* o = out; // in a register: the stores may not change it
    const Splats s = make_splats();
    Classified k = classify<true>(in, c, s);
    while ((k.stops | k.cut) == 0 && readable - (in + 64) >= CNS_BLOCK_AVX512_READS) {
        in += 64;
        emit(k, ~std::uint64_t{0}, o, s);
        k = classify<false>(in, c, s);
    }
    const std::uint8_t* stop;
    if (k.cut != 0) { // k gives nothing
        stop = in - (k.column != 0 ? 1 : k.escape);
        state = state_from_number(k.state);
    } else if (k.stops != 0) {
        const auto at = static_cast<unsigned>(_tzcnt_u64(k.stops));
        emit(k, _bzhi_u64(~std::uint64_t{0}, at), o, s);
        stop = in + at;
        // The state of the byte there: a row, or an ESC in ASCII.
        const std::uint64_t there = std::uint64_t{1} << at;
        state = there & k.in_plane2  ? SHIFT_PLANE2
                : there & k.in_plane ? SHIFT_PLANE1
                                     : SHIFT_ASCII;
    } else { // every unit, but the one cut by the end
        emit(k, ~std::uint64_t{0}, o, s);
        stop = in + 64 - (c.column != 0 ? 1 : c.escape);
        state = state_from_number(static_cast<std::int32_t>(c.plane + c.plane2));
    }
    out = o;
    return stop;
}

} // namespace big5cns

BIG5CNS_AVX512_CODE_END
#endif
