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

// The designators whole in the block, as masks of the bytes where each
// starts, and of all their bytes.
struct Designators {
    std::uint64_t to_ascii;  // ESC ( B
    std::uint64_t to_plane1; // ESC $ ( G
    std::uint64_t to_plane2; // ESC $ ( H
    std::uint64_t all;       // where any starts
    std::uint64_t body;      // every byte of them
};

// The bytes of the designators, from their table: ESC ( B, ESC $ ( G and
// ESC $ ( H.
constexpr const std::uint8_t* TO_ASCII = DESIGNATORS[SHIFT_ASCII].bytes;
constexpr const std::uint8_t* TO_PLANE1 = DESIGNATORS[SHIFT_PLANE1].bytes;
constexpr const std::uint8_t* TO_PLANE2 = DESIGNATORS[SHIFT_PLANE2].bytes;
static_assert(TO_ASCII[1] == TO_PLANE1[2] && TO_PLANE1[1] == TO_PLANE2[1] &&
              TO_PLANE1[2] == TO_PLANE2[2]); // ( and $ ( shared

BIG5CNS_STAGE Designators find_designators(__m512i v, std::uint64_t esc) {
    Designators d;
    const std::uint64_t paren = equal(v, TO_ASCII[1]);
    d.to_ascii = esc & paren >> 1 & equal(v, TO_ASCII[2]) >> 2;
    const std::uint64_t esc_dollar_paren = esc & equal(v, TO_PLANE1[1]) >> 1 & paren >> 2;
    d.to_plane1 = esc_dollar_paren & equal(v, TO_PLANE1[3]) >> 3;
    d.to_plane2 = esc_dollar_paren & equal(v, TO_PLANE2[3]) >> 3;
    d.all = d.to_ascii | d.to_plane1 | d.to_plane2;
    d.body =
        d.to_ascii * 0b111 | (d.to_plane1 | d.to_plane2) * 0b1111; // no carries: 3 apart or more
    return d;
}

// The state of each byte, as masks: the bytes of text in a plane, those in
// plane 2, and ASCII bytes.
struct ByteStates {
    std::uint64_t in_plane, in_plane2, ascii;
};

// States: each byte's is that of the last designator ending at or before
// it (state before the first), found as the greatest of end << 2 | state
// up to there.
BIG5CNS_STAGE ByteStates find_states(const Designators& d, ShiftState state) {
    const __m512i iota = _mm512_load_si512(IOTA.bytes);
    const __m512i ends = _mm512_slli_epi16(iota, 2); // 4 * lane fits a byte: lanes are below 64
    __m512i last = _mm512_maskz_mov_epi8(d.to_ascii << 3, ends);
    last = _mm512_mask_add_epi8(last, d.to_plane1 << 4, ends,
                                _mm512_set1_epi8(number_of(SHIFT_PLANE1)));
    last = _mm512_mask_add_epi8(last, d.to_plane2 << 4, ends,
                                _mm512_set1_epi8(number_of(SHIFT_PLANE2)));
    last =
        _mm512_mask_max_epu8(last, 1, last, _mm512_set1_epi8(static_cast<char>(number_of(state))));
    last = prefix_max(last);
    const __m512i states = _mm512_and_si512(last, _mm512_set1_epi8(3));
    ByteStates b;
    b.in_plane = _mm512_test_epi8_mask(states, states) & ~d.body;
    b.in_plane2 = equal(states, number_of(SHIFT_PLANE2)) & ~d.body;
    b.ascii = ~b.in_plane & ~d.body;
    return b;
}

// Units: pairs from the start of each run of a plane, up to an escape that
// is no whole designator or a pair that is not both bytes in the rows, for
// the byte loop; keep is the bytes taken, from the first.
BIG5CNS_STAGE std::uint64_t find_kept(__m512i v, std::uint64_t esc, const Designators& d,
                                      const ByteStates& b, std::uint64_t& pairs) {
    const std::uint64_t rows = firsts_of_twos(b.in_plane);
    const std::uint64_t in_rows = _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(v, _mm512_set1_epi8(CNS_FIRST)), _mm512_set1_epi8(CNS_LAST - CNS_FIRST));
    const std::uint64_t good = b.in_plane & in_rows;
    const std::uint64_t stops = (b.ascii & esc & ~d.all) | (rows & ~(good & good >> 1));
    const std::uint64_t keep = _bzhi_u64(~std::uint64_t{0}, _tzcnt_u64(stops));
    pairs = rows & keep;
    return keep;
}

// Codes: each pair's Big5 code, lead byte low, in 16-bit lanes in order,
// from its CNS index.
BIG5CNS_STAGE __m512i find_codes(__m512i v, std::uint64_t pairs, std::uint64_t in_plane2) {
    const std::uint64_t columns = pairs << 1;
    const __m512i row =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(pairs, v)));
    const __m512i column =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(columns, v)));
    __m512i index = cns_index<Lanes512>(row, column, _mm512_setzero_si512());
    index = _mm512_mask_add_epi16(index, static_cast<__mmask32>(_pext_u64(in_plane2, pairs)), index,
                                  _mm512_set1_epi16(CNS_PER_PLANE));
    return big5_codes(index); // lanes past the pairs go unused
}

} // namespace

BIG5CNS_AVX512 std::size_t cns_to_big5_avx512(const std::uint8_t in[64], ShiftState& state,
                                              std::uint8_t*& out, BlockDesignators& took) {
    const __m512i v = _mm512_loadu_si512(in);
    const std::uint64_t esc = equal(v, ESC);
    took = {0, 0};
    if (esc == 0 && state == SHIFT_ASCII) { // ASCII throughout: as it is
        _mm512_storeu_si512(out, v);
        out += 64;
        return 64;
    }
    const Designators d = find_designators(v, esc);
    const ByteStates b = find_states(d, state);
    std::uint64_t pairs;
    const std::uint64_t keep = find_kept(v, esc, d, b, pairs);
    if (keep == 0) return 0;
    const std::uint64_t columns = pairs << 1;
    const __m512i codes = find_codes(v, pairs, b.in_plane2);

    // Emit: ASCII bytes as they are, each pair its code, designators nothing.
    const __m512i payload = _mm512_mask_expand_epi8(v, pairs | columns, codes);
    const std::uint64_t written = (b.ascii | pairs | columns) & keep;
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(written, payload));
    out += _mm_popcnt_u64(written);

    took.to_ascii = static_cast<unsigned>(_mm_popcnt_u64(d.to_ascii & keep));
    took.to_plane = static_cast<unsigned>(_mm_popcnt_u64((d.to_plane1 | d.to_plane2) & keep));
    // The state after: that of the last designator taken.
    if (const std::uint64_t taken = d.all & keep) {
        const std::uint64_t at = std::uint64_t{1} << (BLOCK_LAST - __builtin_clzll(taken));
        state = at & d.to_ascii ? SHIFT_ASCII : at & d.to_plane1 ? SHIFT_PLANE1 : SHIFT_PLANE2;
    }
    return static_cast<std::size_t>(64 - __builtin_clzll(keep));
}

} // namespace big5cns

BIG5CNS_AVX512_CODE_END
#endif
