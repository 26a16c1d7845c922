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

// The bytes of v equal to byte.
BIG5CNS_AVX512 inline std::uint64_t equal(__m512i v, std::uint8_t byte) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(byte)));
}

// The greatest of each byte and all the bytes before it: within each 8
// bytes by shifts of 64-bit lanes, then across them by shifts of whole
// lanes, each step a cycle or so where a byte permute takes several.
BIG5CNS_AVX512 inline __m512i prefix_max(__m512i x) {
    const __m512i zero = _mm512_setzero_si512();
    x = _mm512_max_epu8(x, _mm512_slli_epi64(x, 8));
    x = _mm512_max_epu8(x, _mm512_slli_epi64(x, 16));
    x = _mm512_max_epu8(x, _mm512_slli_epi64(x, 32));
    // The last byte of each 8, its greatest, in all 8.
    __m512i t = _mm512_shuffle_epi8(x, _mm512_set_epi64(0x0F0F0F0F0F0F0F0F, 0x0707070707070707,
                                                        0x0F0F0F0F0F0F0F0F, 0x0707070707070707,
                                                        0x0F0F0F0F0F0F0F0F, 0x0707070707070707,
                                                        0x0F0F0F0F0F0F0F0F, 0x0707070707070707));
    t = _mm512_max_epu8(t, _mm512_alignr_epi64(t, zero, 7));    // one lane up
    t = _mm512_max_epu8(t, _mm512_alignr_epi64(t, zero, 6));    // two
    t = _mm512_max_epu8(t, _mm512_alignr_epi64(t, zero, 4));    // four
    return _mm512_max_epu8(x, _mm512_alignr_epi64(t, zero, 7)); // the lanes before each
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

constexpr std::uint64_t LAST_BYTE = std::uint64_t{1} << BLOCK_LAST;

// A mask of all bytes where b holds, else of none: no branch, for what
// changes from block to block.
constexpr std::uint64_t all_if(bool b) {
    return 0 - static_cast<std::uint64_t>(b);
}

// What a block hands to the next: all that its classification needs from
// the blocks before, so that it waits on no more than a few scalar steps
// of the last one.
struct Carry {
    std::int32_t state = 0;   // the number of the shift state at the block's start
    std::uint32_t column = 0; // 1 where byte 0 is the column of a row that ended the last block
    std::uint32_t escape = 0; // bytes of an escape begun at the last block's end, 0 to 3
    // The last block's ESC, ( and $ bytes, for designators cut by its end.
    std::uint64_t esc = 0, paren = 0, dollar = 0;
};

// The designators that end in a block, as masks of their last bytes, those
// cut by its start included; and the start of an escape cut by its end.
struct Designators {
    std::uint64_t to_ascii, to_plane1, to_plane2; // ESC ( B, ESC $ ( G, ESC $ ( H
    std::uint64_t ends;                           // of any of them
    std::uint64_t cut;                            // bytes of an escape that may go on
    std::uint64_t body;                           // every byte of them
};

// The bytes k before each, from this block and the last one's masks.
constexpr std::uint64_t back(std::uint64_t now, std::uint64_t before, int k) {
    return now << k | before >> (64 - k);
}

BIG5CNS_STAGE Designators find_designators(__m512i v, std::uint64_t esc, std::uint64_t paren,
                                           std::uint64_t dollar, const Carry& c) {
    Designators d;
    const std::uint64_t paren1 = back(paren, c.paren, 1);
    d.to_ascii = back(esc, c.esc, 2) & paren1 & equal(v, TO_ASCII[2]);
    const std::uint64_t esc_dollar_paren = back(esc, c.esc, 3) & back(dollar, c.dollar, 2) & paren1;
    d.to_plane1 = esc_dollar_paren & equal(v, TO_PLANE1[3]);
    d.to_plane2 = esc_dollar_paren & equal(v, TO_PLANE2[3]);
    d.ends = d.to_ascii | d.to_plane1 | d.to_plane2;
    // An ESC, ESC ( or ESC $, or ESC $ ( at the end: whether it is a
    // designator the next block says.
    const std::uint64_t cut_start = (esc & LAST_BYTE) |
                                    (esc & (paren | dollar) >> 1 & LAST_BYTE >> 1) |
                                    (esc & dollar >> 1 & paren >> 2 & LAST_BYTE >> 2);
    d.cut = 0 - cut_start; // from it to the end
    const std::uint64_t planes = d.to_plane1 | d.to_plane2;
    d.body = d.ends | d.ends >> 1 | d.ends >> 2 | planes >> 3 | d.cut;
    return d;
}

// The bytes of text in a plane and in plane 2: each byte is in the state of
// the last designator that ends before it, found as the greatest of
// end << 2 | state up to there, and those before the first in the carried
// one.
struct ByteStates {
    std::uint64_t in_plane, in_plane2;
};

BIG5CNS_STAGE ByteStates find_states(const Designators& d, std::int32_t state) {
    const __m512i iota = _mm512_load_si512(IOTA.bytes);
    const __m512i ends = _mm512_slli_epi16(iota, 2); // 4 * lane fits a byte: lanes are below 64
    __m512i last = _mm512_maskz_mov_epi8(d.to_ascii << 1, ends);
    last = _mm512_mask_add_epi8(last, d.to_plane1 << 1, ends,
                                _mm512_set1_epi8(number_of(SHIFT_PLANE1)));
    last = _mm512_mask_add_epi8(last, d.to_plane2 << 1, ends,
                                _mm512_set1_epi8(number_of(SHIFT_PLANE2)));
    const __m512i states = _mm512_and_si512(prefix_max(last), _mm512_set1_epi8(3));
    const std::uint64_t marks = d.ends << 1;
    const std::uint64_t head = (marks & (0 - marks)) - 1; // before the first: all, for none
    ByteStates b;
    b.in_plane =
        ((_mm512_test_epi8_mask(states, states) & ~head) | (head & all_if(state != 0))) & ~d.body;
    b.in_plane2 = ((equal(states, number_of(SHIFT_PLANE2)) & ~head) |
                   (head & all_if(state == number_of(SHIFT_PLANE2)))) &
                  ~d.body;
    return b;
}

// Each pair's Big5 code, lead byte low, in 16-bit lanes in order of their
// columns: the row byte is the one before its column, from the load at
// in - 1, which also gives that of a pair cut by the block's start.
BIG5CNS_STAGE __m512i find_codes(__m512i v, __m512i before, std::uint64_t columns,
                                 std::uint64_t in_plane2) {
    const __m512i row =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(columns, before)));
    const __m512i column =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(columns, v)));
    __m512i index = cns_index<Lanes512>(row, column, _mm512_setzero_si512());
    index = _mm512_mask_add_epi16(index, static_cast<__mmask32>(_pext_u64(in_plane2, columns)),
                                  index, _mm512_set1_epi16(CNS_PER_PLANE));
    return big5_codes(index); // lanes past the pairs go unused
}

// The state after the designators of ends, the last of which decides;
// tests of bits, not branches: the state changes from block to block.
constexpr std::int32_t state_after(const Designators& d, std::uint64_t ends, std::int32_t state) {
    const std::uint64_t at = std::uint64_t{1} << (BLOCK_LAST - __builtin_clzll(ends | 1));
    const std::int32_t after = static_cast<std::int32_t>((at & d.to_plane1) != 0) +
                               2 * static_cast<std::int32_t>((at & d.to_plane2) != 0);
    return ends != 0 ? after : state;
}

// The block of 64 bytes at in, with c from the blocks before (none, for
// First: nothing before in is read). Writes the Big5 bytes of its units at
// out and moves out past them. Gives 64 where it takes every unit but one
// cut by its end, and hands on c; else where it stops, from -3 (before an
// escape or row that the last block began) up, with c.state the state
// there.
template <bool First>
BIG5CNS_STAGE std::ptrdiff_t convert_block(const std::uint8_t* in, Carry& c, std::uint8_t*& out) {
    const __m512i iota = _mm512_load_si512(IOTA.bytes);
    const __m512i v = _mm512_loadu_si512(in);
    const __m512i before =
        First ? _mm512_permutexvar_epi8(_mm512_sub_epi8(iota, _mm512_set1_epi8(1)),
                                        v) // a row byte at in - 1 only follows a block
              : _mm512_loadu_si512(in - 1);
    const std::uint64_t esc = equal(v, ESC), paren = equal(v, TO_ASCII[1]),
                        dollar = equal(v, TO_PLANE1[1]);
    const Designators d = find_designators(v, esc, paren, dollar, c);
    const ByteStates b = find_states(d, c.state);
    const std::uint64_t ascii = ~b.in_plane & ~d.body;

    // Units: rows from the start of each run of a plane, but a column at
    // byte 0; they stop at an escape that is no designator and at a pair
    // that is not both bytes in the rows, but a row at the end, whose
    // column the next block checks.
    const std::uint64_t rows = firsts_of_twos(b.in_plane & ~std::uint64_t{c.column});
    const std::uint64_t columns = rows << 1 | c.column;
    const std::uint64_t in_rows = _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(v, _mm512_set1_epi8(CNS_FIRST)), _mm512_set1_epi8(CNS_LAST - CNS_FIRST));
    const std::uint64_t good = b.in_plane & in_rows;
    const std::uint64_t stops = (ascii & esc) | (rows & ~(good & (good >> 1 | LAST_BYTE)));
    // A unit cut by the start: the column must be good, the escape a
    // designator that ends here, c.escape bytes of it before.
    const std::uint64_t planes = d.to_plane1 | d.to_plane2;
    const std::uint64_t escape_ends =
        (d.to_ascii << c.escape & 4) | (planes << c.escape & 8) | (c.escape == 0);
    const std::uint64_t cut_stops = (c.column & ~good & 1) | all_if(escape_ends == 0);

    const __m512i codes = find_codes(v, before, columns, b.in_plane2);
    // Emit: ASCII bytes as they are, each pair its code, designators
    // nothing; a pair cut by the start has its lead byte before the block's
    // bytes, its trail byte at byte 0.
    const __m512i trails_first = _mm512_permutexvar_epi8(
        _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(c.column))), codes);
    const std::uint64_t pairs = (rows & ~LAST_BYTE) | columns;
    const __m512i payload = _mm512_mask_expand_epi8(v, pairs, trails_first);
    const std::uint64_t written = ascii | pairs;
    const auto lead = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(codes)));

    if ((stops | cut_stops) == 0) [[likely]] {
        *out = lead; // the vector stores over it where no pair is cut
        _mm512_storeu_si512(out + c.column, _mm512_maskz_compress_epi8(written, payload));
        out += c.column + _mm_popcnt_u64(written);
        const std::int32_t state = state_after(d, d.ends, c.state);
        // The run of a plane at the end starts after the last designator,
        // or at c.column: its last byte is a row where the run is odd.
        const auto last_end = static_cast<std::uint32_t>(BLOCK_LAST - __builtin_clzll(d.ends | 1));
        const std::uint32_t odd = d.ends != 0 ? ~last_end & 1 : c.column;
        c = Carry{state,
                  odd & static_cast<std::uint32_t>(d.cut == 0 && state != 0),
                  static_cast<std::uint32_t>(_mm_popcnt_u64(d.cut)),
                  esc,
                  paren,
                  dollar};
        return 64;
    }
    if (cut_stops != 0) return c.column != 0 ? -1 : -static_cast<std::ptrdiff_t>(c.escape);
    const auto at = static_cast<unsigned>(_tzcnt_u64(stops));
    const std::uint64_t keep = _bzhi_u64(~std::uint64_t{0}, at);
    *out = lead;
    _mm512_storeu_si512(out + c.column, _mm512_maskz_compress_epi8(written & keep, payload));
    out += c.column + _mm_popcnt_u64(written & keep);
    c.state = state_after(d, d.ends & keep, c.state);
    return at;
}

} // namespace

BIG5CNS_AVX512 const std::uint8_t* cns_blocks_avx512(const std::uint8_t* in,
                                                     const std::uint8_t* const readable,
                                                     ShiftState& state, std::uint8_t*& out) {
    if (readable - in < CNS_BLOCK_AVX512_READS) return in;
    Carry c;
    c.state = number_of(state);
    std::uint8_t* o = out; // in a register: the stores may not change it
    std::ptrdiff_t took = convert_block<true>(in, c, o);
    while (took == 64 && readable - (in + 64) >= CNS_BLOCK_AVX512_READS) {
        in += 64;
        took = convert_block<false>(in, c, o);
    }
    out = o;
    state = state_from_number(c.state);
    // Where every unit was taken, the one cut by the end is left.
    if (took == 64) return in + 64 - (c.column != 0 ? 1 : c.escape);
    return in + took;
}

} // namespace big5cns

BIG5CNS_AVX512_CODE_END
#endif
