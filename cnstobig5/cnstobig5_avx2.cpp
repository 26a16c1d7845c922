// SPDX-License-Identifier: BSD-2-Clause
// Runs of a plane state 16 units at a time with AVX2; the same bytes as
// cns_to_big5 and the designators read one at a time.
#include "cnstobig5_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "vector256.h"

namespace big5cns {

namespace {

// The halves of the plane designators as 16-bit lanes, the first byte low:
// ESC $, then ( G or ( H.
constexpr short lane_of(const std::uint8_t* bytes) {
    return static_cast<short>(bytes[0] | bytes[1] << 8);
}

constexpr short PLANE_DESIGNATOR_START = lane_of(DESIGNATORS[SHIFT_PLANE1].bytes);
constexpr short PLANE1_DESIGNATOR_END = lane_of(DESIGNATORS[SHIFT_PLANE1].bytes + 2);
constexpr short PLANE2_DESIGNATOR_END = lane_of(DESIGNATORS[SHIFT_PLANE2].bytes + 2);
static_assert(lane_of(DESIGNATORS[SHIFT_PLANE2].bytes) == PLANE_DESIGNATOR_START);

// A byte is a row or column byte where, moved so that the first of them
// is -128, it lies below ROWS_MOVED_END: one signed compare.
constexpr char ROWS_MOVE = static_cast<char>(0x80 - CNS_FIRST);
constexpr char ROWS_MOVED_END = static_cast<char>(-128 + (CNS_LAST - CNS_FIRST) + 1);

// 16 CNS indexes of the code space (16-bit lanes) to their Big5 codes,
// lead byte low. All in 16 bits: every Big5 index here is below 2^15.
BIG5CNS_AVX2 __m256i indexes_to_big5(__m256i index) {
    using namespace avx2;
    return big5_bytes<Lanes256>(_mm256_add_epi16(index, offsets16(CNS_TO_BIG5_TABLE, index)));
}

// Row and column bytes of 16 pairs, and what each pair's plane adds.
BIG5CNS_AVX2 __m256i pair_indexes(__m256i v, __m256i plane_base) {
    __m256i row = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    __m256i column = _mm256_srli_epi16(v, 8);
    return cns_index<avx2::Lanes256>(row, column, plane_base);
}

// The lanes in plane 2: from each designator of plane 2 up to the next
// designator, and from the first lane if the block starts in plane 2.
// With no branch, as random text changes plane at every other character:
// one lane up, a run starts at each bit of `set` and ends at the next bit
// of `reset`, and adding `set` to the complement of `reset` carries a one
// through each run.
constexpr std::uint32_t lanes_in_plane2(std::uint32_t starts_in_plane2, std::uint32_t designators,
                                        std::uint32_t to_plane2) {
    const std::uint32_t set = to_plane2 << 1 | starts_in_plane2;
    const std::uint32_t reset = (designators & ~to_plane2) << 1 | 1u << 17; // and past the end
    const std::uint32_t through = ~reset;
    const std::uint32_t carries = (through + set) ^ through ^ set; // one past each run start
    return carries >> 2 & 0xFFFFu;
}

static_assert(lanes_in_plane2(1, 0, 0) == 0xFFFF);
static_assert(lanes_in_plane2(1, 1, 0) == 0);                         // to plane 1 at once
static_assert(lanes_in_plane2(0, 1 << 3 | 1 << 9, 1 << 3) == 0x01F8); // plane 2 from 3 to 8
static_assert(lanes_in_plane2(0, 1 << 3 | 1 << 9, 1 << 3 | 1 << 9) == 0xFFF8); // and on
static_assert(lanes_in_plane2(1, 1 << 15, 0) == 0x7FFF); // to plane 1 in the last lane

// pshufb controls that keep the 16-bit lanes of an 8-bit mask, in order,
// at the front of 16 bytes.
struct Compaction {
    std::uint8_t control[256][16];
};

constexpr Compaction make_compaction() {
    Compaction c{};
    for (int mask = 0; mask < 256; ++mask) {
        int at = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if (mask >> lane & 1) {
                c.control[mask][at++] = static_cast<std::uint8_t>(2 * lane);
                c.control[mask][at++] = static_cast<std::uint8_t>(2 * lane + 1);
            }
        }
        while (at < 16) c.control[mask][at++] = 0x80;
    }
    return c;
}

constexpr Compaction COMPACTION = make_compaction();

// Writes the codes of the lanes in mask, in order, and gives how many bytes.
// Writes 32 bytes at most, of which only those count.
BIG5CNS_AVX2 std::size_t store_lanes(__m256i codes, std::uint32_t mask, std::uint8_t* out) {
    __m128i low = _mm_shuffle_epi8(
        _mm256_castsi256_si128(codes),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(COMPACTION.control[mask & 0xFF])));
    __m128i high = _mm_shuffle_epi8(
        _mm256_extracti128_si256(codes, 1),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(COMPACTION.control[mask >> 8])));
    const auto low_bytes = static_cast<std::size_t>(2 * __builtin_popcount(mask & 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + low_bytes), high);
    return static_cast<std::size_t>(2 * __builtin_popcount(mask));
}

// The pairs' indexes, written where their codes go, to their codes in
// place: 16 at a time with every lane a pair, where a block of the stream
// has fewer pairs in it than lanes. The last 16 are loaded first, so that
// they can overlap those before them. Writes 32 bytes from `from` even when
// fewer are indexes; past `to` they count for nothing.
BIG5CNS_AVX2 __m256i load_indexes(const std::uint8_t* p) {
    // Past `to` there may be anything: kept in bounds for the lookup.
    return _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            _mm256_set1_epi16(CNS_INDEX_LAST));
}

BIG5CNS_AVX2 void store_codes(std::uint8_t* p, __m256i codes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), codes);
}

} // namespace

BIG5CNS_AVX2 void cns_indexes_to_big5_avx2(std::uint8_t* from, std::uint8_t* to) {
    if (to - from <= 32) {
        store_codes(from, indexes_to_big5(load_indexes(from)));
        return;
    }
    const __m256i last = load_indexes(to - 32);
    for (; to - from > 32; from += 32) store_codes(from, indexes_to_big5(load_indexes(from)));
    store_codes(to - 32, indexes_to_big5(last));
}

// Pairs and plane designators are both of even length, so from a unit start
// every even offset starts a unit or is the second half of a designator,
// and an ESC there must begin a designator of a plane. A block is 32 bytes
// at an even offset; a designator in its last lane ends in the next block,
// whose first lane is then skipped. Nothing carried from block to block
// but the plane and that skip, so blocks overlap in the processor. The
// blocks leave each pair's index where its code goes, and the lookups are
// made over those afterwards.
BIG5CNS_AVX2 CNSRun cns_run_avx2(std::uint8_t plane, const std::uint8_t* in,
                                 const std::uint8_t* end, std::uint8_t* big5) {
    using namespace avx2;
    std::uint32_t in_plane2 = plane == CNS_PLANE2 ? 1u : 0u;
    std::uint32_t skip = 0; // lane 0 is the end of a designator
    while (end - in >= CNS_RUN_READS) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2));
        __m256i escape = _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)),
                                            _mm256_set1_epi16(ESC));
        __m256i esc_dollar = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(PLANE_DESIGNATOR_START));
        __m256i then_g = _mm256_cmpeq_epi16(next, _mm256_set1_epi16(PLANE1_DESIGNATOR_END));
        __m256i then_h = _mm256_cmpeq_epi16(next, _mm256_set1_epi16(PLANE2_DESIGNATOR_END));
        // Both bytes rows: the first of them at -128 once moved, the last
        // below ROWS_MOVED_END.
        __m256i in_range = _mm256_cmpgt_epi8(_mm256_set1_epi8(ROWS_MOVED_END),
                                             _mm256_add_epi8(v, _mm256_set1_epi8(ROWS_MOVE)));
        const std::uint32_t starts = lane_bits(escape);
        const std::uint32_t designators =
            lane_bits(_mm256_and_si256(esc_dollar, _mm256_or_si256(then_g, then_h)));
        const std::uint32_t to_plane2 = lane_bits(_mm256_and_si256(esc_dollar, then_h));
        const std::uint32_t good_pairs =
            lane_bits(_mm256_cmpeq_epi16(in_range, _mm256_set1_epi16(-1)));
        std::uint32_t pairs = ~(designators | designators << 1 | skip) & 0xFFFFu;
        // Another escape, or a pair with a byte outside the rows: for the
        // caller, and so is all that follows it.
        const std::uint32_t stop = (starts & ~designators) | (pairs & ~good_pairs);
        const auto limit = static_cast<std::uint32_t>(leading(~stop & 0xFFFFu));
        const std::uint32_t below = (1u << limit) - 1;
        if (limit == 0) break; // skip is 0 here: its lane is no stop
        pairs &= below;
        const std::uint32_t taken = designators & below;
        const std::uint32_t plane2 = lanes_in_plane2(in_plane2, taken, to_plane2 & taken);

        __m256i base = _mm256_and_si256(lanes_of(plane2), _mm256_set1_epi16(CNS_PER_PLANE));
        big5 += store_lanes(pair_indexes(v, base), pairs, big5);

        in_plane2 = plane2 >> (limit - 1) & 1;
        if (limit < 16) {
            // No designator stands in the last lane taken: its second half,
            // in the lane after, is never a stop.
            in += 2 * limit;
            skip = 0;
            break;
        }
        in += 32;
        skip = designators >> 15;
    }
    in += 2 * skip;
    return {in, big5, static_cast<std::uint8_t>(CNS_PLANE1 + in_plane2)};
}

} // namespace big5cns
#endif
