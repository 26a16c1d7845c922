// SPDX-License-Identifier: BSD-2-Clause
// Runs of a plane state 16 units at a time with AVX2; the same bytes as
// cns_to_big5 and the designators read one at a time.
#include "cnstobig5_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "scan.h"
#include "vector256.h"

#include <cstring>

namespace big5cns {

namespace {

// The helpers of the kernels, inlined into them whatever the compiler
// makes of their size: a call passes its vectors through the stack.
#define BIG5CNS_AVX2_STEP BIG5CNS_AVX2 inline __attribute__((always_inline))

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

// The vectors of one value that the kernels use, held in memory
// (HeldRows): those named here, then those the steps (steps.h) ask of
// their lanes' set1.
enum Splat : int {
    SPLAT_ESC,
    SPLAT_PAREN,
    SPLAT_DOLLAR,
    SPLAT_B,
    SPLAT_G,
    SPLAT_H,
    SPLAT_ROWS_MOVE,
    SPLAT_ROWS_MOVED_END,
    SPLAT_LOW_BYTE,
    SPLAT_DESIGNATOR_START,
    SPLAT_PLANE1_END,
    SPLAT_PLANE2_END,
    SPLAT_PER_PLANE,
    SPLAT_INDEX_LAST,
    NAMED_SPLATS
};

// A byte in both bytes of a lane.
constexpr std::int16_t of_byte(int b) {
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(b) * 0x0101);
}

constexpr std::int16_t SPLAT_VALUES[] = {
    of_byte(ESC), of_byte('('), of_byte('$'), of_byte('B'), of_byte('G'), of_byte('H'),
    of_byte(ROWS_MOVE), of_byte(ROWS_MOVED_END), 0xFF, PLANE_DESIGNATOR_START,
    PLANE1_DESIGNATOR_END, PLANE2_DESIGNATOR_END, CNS_PER_PLANE, CNS_INDEX_LAST,
    // the steps'
    CNS_FIRST, CNS_PER_ROW, lane16(BY_157.multiplier), BIG5_TRAILS_PER_LEAD, BIG5_TRAILS_LOW - 1,
    BIG5_TRAIL_LOW_FIRST, BIG5_TRAIL_GAP, BIG5_LEAD_FIRST};
static_assert(SPLAT_VALUES[SPLAT_INDEX_LAST] == CNS_INDEX_LAST &&
                  SPLAT_VALUES[NAMED_SPLATS] == CNS_FIRST,
              "the names in the order of the values");
constexpr std::size_t SPLATS = sizeof SPLAT_VALUES / sizeof SPLAT_VALUES[0];

// The rows of SPLAT_VALUES, then two that bytes_of (vector256.h) needs:
// byte k / 8 of a word to byte k, and bit k % 8 in byte k. One table, so
// that one register holds its address.
constexpr int ROW_SPREAD = SPLATS, ROW_BIT_OF_BYTE = SPLATS + 1;
constexpr avx2::HeldRows<SPLATS + 2> make_splat_rows() {
    const avx2::HeldRows<SPLATS> values = avx2::held_rows(SPLAT_VALUES);
    avx2::HeldRows<SPLATS + 2> t{};
    for (std::size_t k = 0; k < SPLATS; ++k)
        for (int i = 0; i < 16; ++i) t.rows[k][i] = values.rows[k][i];
    for (int i = 0; i < 16; ++i) {
        t.rows[ROW_SPREAD][i] = of_byte(i / 4);
        t.rows[ROW_BIT_OF_BYTE][i] =
            static_cast<std::int16_t>(1 << (2 * i % 8) | 1 << ((2 * i + 1) % 8) << 8);
    }
    return t;
}
constexpr avx2::HeldRows<SPLATS + 2> SPLAT_ROWS = make_splat_rows();

BIG5CNS_AVX2_STEP __m256i splat(int row) {
    return avx2::held_row(SPLAT_ROWS.rows[0], static_cast<std::size_t>(row));
}

// The lanes of the steps, their constants from the table.
using Lanes = avx2::HeldLanes256<SPLAT_VALUES, SPLAT_ROWS>;

// bytes_of (vector256.h), its constants from the table.
BIG5CNS_AVX2_STEP __m256i bytes_of_bits(std::uint32_t mask) {
    return avx2::bytes_of(mask, splat(ROW_SPREAD), splat(ROW_BIT_OF_BYTE));
}

// 16 CNS indexes of the code space (16-bit lanes) to their Big5 codes,
// lead byte low. All in 16 bits: every Big5 index here is below 2^15.
BIG5CNS_AVX2_STEP __m256i indexes_to_big5(__m256i index) {
    using namespace avx2;
    return big5_bytes<Lanes>(_mm256_add_epi16(index, offsets16(CNS_TO_BIG5_TABLE, index)));
}

// indexes_to_big5 with the offsets read lane by lane: the flat array is
// larger than a first-level cache, and where a block holds units of every
// kind, as in mixed text, or in the pass over a run's indexes, this costs
// less than the gathers.
BIG5CNS_AVX2_STEP __m256i indexes_to_big5_by_lanes(__m256i index) {
    using namespace avx2;
    const __m256i offsets = offsets16_by_lanes(CNS_TO_BIG5_TABLE.flat(), index);
    return big5_bytes<Lanes>(_mm256_add_epi16(index, offsets));
}

// Row and column bytes of 16 pairs, and what each pair's plane adds.
BIG5CNS_AVX2_STEP __m256i pair_indexes(__m256i v, __m256i plane_base) {
    __m256i row = _mm256_and_si256(v, splat(SPLAT_LOW_BYTE));
    __m256i column = _mm256_srli_epi16(v, 8);
    return cns_index<Lanes>(row, column, plane_base);
}

// The lanes in plane 2: from each designator of plane 2 up to the next
// designator, and from the first lane if the block starts in plane 2,
// of LANES lanes, 16 or the 32 of two blocks. With no branch, as random
// text changes plane at every other character.
template <unsigned LANES = 16>
constexpr std::uint32_t lanes_in_plane2(std::uint32_t starts_in_plane2, std::uint32_t designators,
                                        std::uint32_t to_plane2) {
    static_assert(LANES == 16 || LANES == 32);
    const auto lanes = static_cast<std::uint32_t>(
        runs_from(to_plane2, designators & ~to_plane2, starts_in_plane2));
    return LANES == 32 ? lanes : lanes & 0xFFFFu;
}

static_assert(lanes_in_plane2(1, 0, 0) == 0xFFFF);
static_assert(lanes_in_plane2(1, 1, 0) == 0);                         // to plane 1 at once
static_assert(lanes_in_plane2(0, 1 << 3 | 1 << 9, 1 << 3) == 0x01F8); // plane 2 from 3 to 8
static_assert(lanes_in_plane2(0, 1 << 3 | 1 << 9, 1 << 3 | 1 << 9) == 0xFFF8); // and on
static_assert(lanes_in_plane2(1, 1 << 15, 0) == 0x7FFF); // to plane 1 in the last lane
static_assert(lanes_in_plane2<32>(1, 0, 0) == 0xFFFFFFFFu);
static_assert(lanes_in_plane2<32>(0, 1u << 14 | 1u << 20, 1u << 14) == 0x000FC000u); // across
static_assert(lanes_in_plane2<32>(1, 1u << 31, 0) == 0x7FFFFFFFu);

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
BIG5CNS_AVX2_STEP std::size_t store_lanes(__m256i codes, std::uint32_t mask, std::uint8_t* out) {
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
// has fewer pairs in it than lanes. Takes 32 bytes at a time even where
// fewer are indexes; past `to` they count for nothing.
BIG5CNS_AVX2_STEP __m256i load_indexes(const std::uint8_t* p) {
    // Past `to` there may be anything: kept in bounds for the lookup.
    return _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            splat(SPLAT_INDEX_LAST));
}

BIG5CNS_AVX2_STEP void store_codes(std::uint8_t* p, __m256i codes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), codes);
}

} // namespace

// The last 32 bytes taken whole, past to: no lanes looked up twice, as
// where the last were loaded first to overlap those before them.
BIG5CNS_AVX2 void cns_indexes_to_big5_avx2(std::uint8_t* from, std::uint8_t* to) {
    do {
        store_codes(from, indexes_to_big5_by_lanes(load_indexes(from)));
        from += 32;
    } while (from < to);
}

namespace {

// What the lanes of a block at p are: the start of a whole plane
// designator, and of one to plane 2; both bytes rows. An escape that is no
// plane designator needs no test of its own: it stands in a lane that
// should hold a pair, and ESC is no row byte.
struct LaneTests {
    __m256i v, designator, to_plane2, rows;
};

BIG5CNS_AVX2_STEP LaneTests lane_tests(const std::uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const __m256i esc_dollar = _mm256_cmpeq_epi16(v, splat(SPLAT_DESIGNATOR_START));
    const __m256i then_g = _mm256_cmpeq_epi16(next, splat(SPLAT_PLANE1_END));
    const __m256i then_h = _mm256_cmpeq_epi16(next, splat(SPLAT_PLANE2_END));
    // Both bytes rows: the first of them at -128 once moved, the last
    // below ROWS_MOVED_END.
    const __m256i in_range =
        _mm256_cmpgt_epi8(splat(SPLAT_ROWS_MOVED_END), _mm256_add_epi8(v, splat(SPLAT_ROWS_MOVE)));
    return {v, _mm256_and_si256(esc_dollar, _mm256_or_si256(then_g, then_h)),
            _mm256_and_si256(esc_dollar, then_h),
            _mm256_cmpeq_epi16(in_range, _mm256_set1_epi16(-1))};
}

// The pairs' indexes of a block, each lane in the plane that its bit of
// plane2 says.
BIG5CNS_AVX2_STEP __m256i indexes_in_planes(__m256i v, std::uint32_t plane2) {
    return pair_indexes(v, _mm256_and_si256(avx2::lanes_of(plane2), splat(SPLAT_PER_PLANE)));
}

// A line end of text in the planes: the designator of ASCII, a byte of
// ASCII and a plane designator, which give that byte alone.
constexpr std::size_t LINE_END_BYTE = DESIGNATORS[SHIFT_ASCII].size;
static_assert(CNS_LINE_END_BYTES ==
              static_cast<std::ptrdiff_t>(LINE_END_BYTE + 1 + DESIGNATORS[SHIFT_PLANE1].size));

// A line end to the state as a word, first byte low, 0 for its byte of ASCII.
constexpr std::uint64_t line_end_word(ShiftState plane) {
    const Designator& ascii = DESIGNATORS[SHIFT_ASCII];
    const Designator& to = DESIGNATORS[plane];
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < ascii.size; ++k) w |= std::uint64_t{ascii.bytes[k]} << 8 * k;
    for (std::size_t k = 0; k < to.size; ++k)
        w |= std::uint64_t{to.bytes[k]} << 8 * (LINE_END_BYTE + 1 + k);
    return w;
}

constexpr std::uint64_t LINE_END_TO_PLANE1 = line_end_word(SHIFT_PLANE1);
constexpr std::uint64_t LINE_END_TO_PLANE2 = line_end_word(SHIFT_PLANE2);
constexpr std::uint64_t LINE_END_BYTE_MASK = std::uint64_t{0xFF} << 8 * LINE_END_BYTE;

// The first 8 bytes at p as a word, first byte low.
constexpr std::uint64_t word8_at(const std::uint8_t* p) {
    std::uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w |= std::uint64_t{p[k]} << 8 * k;
    return w;
}

// Whether a line end stands at p, and to plane 2 (1) or plane 1 (0); -1
// where none does. No branch on the plane, which is random in dense text.
constexpr std::int32_t line_end_to_plane2(const std::uint8_t* p) {
    const std::uint64_t w = word8_at(p);
    const std::uint64_t rest = w & ~LINE_END_BYTE_MASK;
    std::int32_t n = rest == LINE_END_TO_PLANE1 ? 0 : -1;
    n = rest == LINE_END_TO_PLANE2 ? 1 : n;
    return (w & LINE_END_BYTE_MASK) == std::uint64_t{ESC} << 8 * LINE_END_BYTE ? -1 : n;
}

// As the designators define a line end, for bytes around those of one.
constexpr bool line_ends_as_designated() {
    constexpr std::uint8_t BYTES[] = {ESC, '(', '$', 'B', 'G', 'H', '\n', 0x00, 0xA8, 0xFF};
    for (std::uint8_t byte : BYTES)
        for (std::uint8_t last : BYTES)
            for (std::size_t at = 0; at < 8; ++at)
                for (ShiftState plane : {SHIFT_PLANE1, SHIFT_PLANE2}) {
                    std::uint8_t p[8]{};
                    const std::uint64_t w = line_end_word(plane);
                    for (std::size_t k = 0; k < 8; ++k)
                        p[k] = static_cast<std::uint8_t>(w >> 8 * k);
                    p[LINE_END_BYTE] = byte;
                    if (at != LINE_END_BYTE) p[at] = last; // a byte of a designator changed
                    const EscapeAnswer ascii = designator_of(p, p + LINE_END_BYTE);
                    const EscapeAnswer then = designator_of(p + LINE_END_BYTE + 1, p + 8);
                    const bool whole = ascii == SHIFT_ASCII && p[LINE_END_BYTE] != ESC && then &&
                                       *then != SHIFT_ASCII;
                    const std::int32_t want = whole ? (*then == SHIFT_PLANE2 ? 1 : 0) : -1;
                    if (line_end_to_plane2(p) != want) return false;
                }
    return true;
}
static_assert(line_ends_as_designated());

// The codes of a block's indexes, its lanes of designators, which hold
// none, kept in bounds.
BIG5CNS_AVX2_STEP __m256i codes_in_bounds(__m256i indexes) {
    return indexes_to_big5(_mm256_min_epu16(indexes, splat(SPLAT_INDEX_LAST)));
}

// A line end at in, where a run stops, taken after a long line: the
// indexes before it coded, its byte written after them, and the plane it
// leads to. After a short one, as in prose, the caller's blocks of every
// kind take the line end and the line after it for less. The
// output so far is no longer than the input taken, so the pass's 32 bytes
// from it stay within what the input left gives.
static_assert(CNS_RUN_LINE_END_READS >= CNS_INDEXES_AVX2_STORES);
BIG5CNS_AVX2_STEP bool over_line_end(const std::uint8_t*& in, const std::uint8_t* end,
                                     const std::uint8_t*& line, std::uint8_t*& big5,
                                     std::uint8_t*& indexes, std::uint32_t& in_plane2) {
    if (end - in < CNS_RUN_LINE_END_READS || in - line < CNS_RUN_LONG_LINE) return false;
    const std::int32_t to_plane2 = line_end_to_plane2(in);
    if (to_plane2 < 0) return false;
    if (big5 != indexes) {
        // The pass may look up 32 bytes from indexes: none undefined.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(big5), _mm256_setzero_si256());
        cns_indexes_to_big5_avx2(indexes, big5);
    }
    *big5++ = in[LINE_END_BYTE];
    indexes = big5;
    in_plane2 = static_cast<std::uint32_t>(to_plane2);
    in += CNS_LINE_END_BYTES;
    line = in;
    return true;
}

} // namespace

// Pairs and plane designators are both of even length, so from a unit start
// every even offset starts a unit or is the second half of a designator,
// and an ESC there must begin a designator of a plane. A block is 32 bytes
// at an even offset; a designator in its last lane ends in the next block,
// whose first lane is then skipped. Nothing carried from block to block
// but the plane and that skip, so blocks overlap in the processor. The
// blocks leave each pair's index where its code goes, and the lookups are
// made over those afterwards: at a line end, which the run goes on over,
// and by the caller at its end.
BIG5CNS_AVX2 CNSRun cns_run_avx2(std::uint8_t plane, const std::uint8_t* in,
                                 const std::uint8_t* end, std::uint8_t* big5) {
    using namespace avx2;
    std::uint8_t* indexes = big5;  // where the indexes not yet coded begin
    const std::uint8_t* line = in; // where the run began, or its last line end ended
    std::uint32_t in_plane2 = plane == CNS_PLANE2 ? 1u : 0u;
    std::uint32_t skip = 0; // lane 0 is the end of a designator
    while (end - in >= CNS_RUN_READS) {
        if (end - in >= 32 + CNS_RUN_READS) {
            // Two blocks at once where neither has a stop, as in dense
            // text: one pass of the lane bits for both.
            const LaneTests a = lane_tests(in), b = lane_tests(in + 32);
            const std::uint32_t designators = lane_bits(a.designator, b.designator);
            const std::uint32_t pairs = ~(designators | designators << 1 | skip);
            const std::uint32_t stops = pairs & ~lane_bits(a.rows, b.rows);
            const std::uint32_t to_plane2 = lane_bits(a.to_plane2, b.to_plane2);
            if (stops == 0) {
                const std::uint32_t plane2 = lanes_in_plane2<32>(in_plane2, designators, to_plane2);
                big5 += store_lanes(indexes_in_planes(a.v, plane2), pairs & 0xFFFFu, big5);
                big5 += store_lanes(indexes_in_planes(b.v, plane2 >> 16), pairs >> 16, big5);
                in_plane2 = plane2 >> 31;
                skip = designators >> 31;
                in += 64;
                continue;
            }
            // The lanes before the first stop, in either block; its lane is
            // no designator's second half, so nothing is skipped after.
            const auto limit = static_cast<std::uint32_t>(__builtin_ctz(stops));
            const std::uint32_t below = (1u << limit) - 1;
            const std::uint32_t taken = designators & below, kept = pairs & below;
            const std::uint32_t plane2 = lanes_in_plane2<32>(in_plane2, taken, to_plane2 & taken);
            in_plane2 = limit == 0 ? in_plane2 : plane2 >> (limit - 1) & 1;
            const __m256i low = indexes_in_planes(a.v, plane2);
            if (big5 == indexes && limit <= 16) {
                // A run that ends in its first block, as between the words
                // of mixed text, is looked up here: no indexes stored for
                // a pass.
                big5 += store_lanes(codes_in_bounds(low), kept, big5);
                indexes = big5;
            } else {
                // The second block's lanes stored whether it has any or not.
                big5 += store_lanes(low, kept & 0xFFFFu, big5);
                big5 += store_lanes(indexes_in_planes(b.v, plane2 >> 16), kept >> 16, big5);
            }
            in += 2 * limit;
            skip = 0;
            if (over_line_end(in, end, line, big5, indexes, in_plane2)) continue;
            break;
        }
        const LaneTests t = lane_tests(in);
        const __m256i v = t.v;
        const std::uint32_t designators_to_plane2 = lane_bits(t.designator, t.to_plane2);
        const std::uint32_t designators = designators_to_plane2 & 0xFFFFu;
        const std::uint32_t to_plane2 = designators_to_plane2 >> 16;
        const std::uint32_t good_pairs = lane_bits(t.rows, t.rows) & 0xFFFFu;
        std::uint32_t pairs = ~(designators | designators << 1 | skip) & 0xFFFFu;
        // A pair with a byte outside the rows, or another escape where a
        // pair would be: for the caller, and so is all that follows it.
        const std::uint32_t stop = pairs & ~good_pairs;
        const auto limit = static_cast<std::uint32_t>(leading(~stop & 0xFFFFu));
        const std::uint32_t below = (1u << limit) - 1;
        if (limit == 0) { // skip is 0 here: its lane is no stop
            if (over_line_end(in, end, line, big5, indexes, in_plane2)) continue;
            break;
        }
        pairs &= below;
        const std::uint32_t taken = designators & below;
        const std::uint32_t plane2 = lanes_in_plane2(in_plane2, taken, to_plane2 & taken);

        const __m256i block_indexes = indexes_in_planes(v, plane2);
        in_plane2 = plane2 >> (limit - 1) & 1;
        if (limit < 16) {
            if (big5 == indexes) {
                // A run that ends in its first block, as between the words
                // of mixed text, is looked up here: no indexes stored for a
                // pass. Lanes of designators hold no index, so all are kept
                // in bounds.
                big5 += store_lanes(codes_in_bounds(block_indexes), pairs, big5);
                indexes = big5;
            } else {
                big5 += store_lanes(block_indexes, pairs, big5);
            }
            // No designator stands in the last lane taken: its second half,
            // in the lane after, is never a stop.
            in += 2 * limit;
            skip = 0;
            if (over_line_end(in, end, line, big5, indexes, in_plane2)) continue;
            break;
        }
        big5 += store_lanes(block_indexes, pairs, big5);
        in += 32;
        skip = designators >> 15;
    }
    in += 2 * skip;
    return {in, big5, static_cast<std::uint8_t>(CNS_PLANE1 + in_plane2), indexes};
}

namespace {

// Bit k set for even k, and for odd k.
constexpr std::uint64_t EVEN_BITS = 0x5555555555555555u, ODD_BITS = ~EVEN_BITS;

// pshufb controls that keep the bytes of 16 whose bits are set in a 16-bit
// mask, in order, at the front: the low 8 from a row of `low`, the high 8
// from a row of `high` loaded as many bytes before its control as the low
// 8 keep, which are 0x80, as are the bytes past each control. The two
// rows' minimum is the control for all 16, which one store writes.
struct alignas(64) ByteCompaction {
    std::uint8_t low[256][16];
    std::uint8_t high[256 + 1][16]; // 8 of 0x80, then the control; a last row to read into
};

constexpr ByteCompaction make_byte_compaction() {
    ByteCompaction c{};
    for (int mask = 0; mask < 256; ++mask) {
        for (int k = 0; k < 16; ++k) c.low[mask][k] = c.high[mask][k] = 0x80;
        int low = 0, high = 8;
        for (int k = 0; k < 8; ++k)
            if (mask >> k & 1) {
                c.low[mask][low++] = static_cast<std::uint8_t>(k);
                c.high[mask][high++] = static_cast<std::uint8_t>(8 + k);
            }
    }
    for (auto& b : c.high[256]) b = 0x80;
    return c;
}

constexpr ByteCompaction BYTE_COMPACTION = make_byte_compaction();
static_assert(BYTE_COMPACTION.low[0x81][0] == 0 && BYTE_COMPACTION.low[0x81][1] == 7 &&
              BYTE_COMPACTION.low[0x81][2] == 0x80 && BYTE_COMPACTION.high[0x81][7] == 0x80 &&
              BYTE_COMPACTION.high[0x81][8] == 8 && BYTE_COMPACTION.high[0x81][9] == 15 &&
              BYTE_COMPACTION.high[0x81][10] == 0x80);

// The control for 16 bytes with their 16 bits of keep.
BIG5CNS_AVX2_STEP __m128i control_of(std::uint32_t keep16) {
    const std::uint32_t low = keep16 & 0xFF, high = keep16 >> 8 & 0xFF;
    const __m128i from_low =
        _mm_load_si128(reinterpret_cast<const __m128i*>(BYTE_COMPACTION.low[low]));
    const __m128i from_high = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(BYTE_COMPACTION.high[high] + 8 - __builtin_popcount(low)));
    return _mm_min_epu8(from_low, from_high);
}

// Writes the bytes of v whose bit is set in keep, in order, at out, and
// gives how many. Stores 16 bytes at a time, none past out + 32.
BIG5CNS_AVX2_STEP std::size_t store_kept(__m256i v, std::uint32_t keep, std::uint8_t* out) {
    const __m256i control = _mm256_inserti128_si256(_mm256_castsi128_si256(control_of(keep)),
                                                    control_of(keep >> 16), 1);
    const __m256i packed = _mm256_shuffle_epi8(v, control);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + __builtin_popcount(keep & 0xFFFFu)),
                     _mm256_extracti128_si256(packed, 1));
    return static_cast<std::size_t>(__builtin_popcount(keep));
}

// The CNS indexes of the pairs in the 16-bit lanes of v, row byte low, each
// in the plane that its lane of plane2 (all ones) says; lanes of other
// bytes give indexes that count for nothing, kept in bounds for the lookup.
BIG5CNS_AVX2_STEP __m256i plane_pair_indexes(__m256i v, __m256i plane2) {
    const __m256i base = _mm256_and_si256(plane2, splat(SPLAT_PER_PLANE));
    return _mm256_min_epu16(pair_indexes(v, base), splat(SPLAT_INDEX_LAST));
}

// Their Big5 codes, lead byte low. The offsets read lane by lane: between
// the units of other kinds, as in prose, this costs less than the gathers.
BIG5CNS_AVX2_STEP __m256i pair_codes(__m256i v, __m256i plane2) {
    return indexes_to_big5_by_lanes(plane_pair_indexes(v, plane2));
}

// The pairs whose row bytes lie at odd places of a block, coded from the
// load one byte on, moved back in place: a pair's lead byte where its row
// byte is, its trail where its column is. Byte 0 takes the trail byte of
// the block before, the last of its own such codes.
BIG5CNS_AVX2_STEP __m256i in_place(__m256i odd_codes, __m256i before) {
    return _mm256_alignr_epi8(odd_codes, _mm256_permute2x128_si256(before, odd_codes, 0x21), 15);
}

BIG5CNS_AVX2_STEP std::uint32_t row_bytes(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(
        splat(SPLAT_ROWS_MOVED_END), _mm256_add_epi8(v, splat(SPLAT_ROWS_MOVE)))));
}

// The codes of a block of pairs alone in a plane state, from its loads at
// 0 and 1; those of the pairs at odd places kept for the next block.
BIG5CNS_AVX2_STEP void store_pairs(__m256i v0, __m256i v1, ShiftState state,
                                   std::uint32_t column_first, __m256i& odd_before,
                                   std::uint8_t* out) {
    const __m256i plane2 = _mm256_set1_epi16(state == SHIFT_PLANE2 ? static_cast<short>(-1) : 0);
    __m256i codes;
    if (column_first) {
        const __m256i odd = pair_codes(v1, plane2);
        codes = in_place(odd, odd_before);
        odd_before = odd;
    } else {
        codes = pair_codes(v0, plane2);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), codes);
}

// A block of every kind, classified: where its bytes are, read again when
// it is written rather than held, the indexes of its pairs
// (a lane per pair, as plane_pair_indexes makes them), its bytes at odd places of
// those lanes, its bytes in pairs, and the bytes it keeps.
struct Classified {
    const std::uint8_t* at;
    __m256i indexes, odd_bytes, in_pairs;
    std::uint32_t keep;
};

// The codes of a classified block, written: the lookups, which take
// longest, once the next block is classified, so that the two overlap.
BIG5CNS_AVX2_STEP std::uint8_t* write_block(const Classified& b, __m256i& odd_before,
                                            std::uint8_t* out) {
    const __m256i codes = indexes_to_big5_by_lanes(b.indexes);
    const __m256i pairs = _mm256_blendv_epi8(codes, in_place(codes, odd_before), b.odd_bytes);
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.at));
    const __m256i bytes = _mm256_blendv_epi8(v0, pairs, b.in_pairs);
    odd_before = codes;
    if (b.keep == ~0u) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
        return out + 32;
    }
    return out + store_kept(bytes, b.keep, out);
}

BIG5CNS_AVX2_STEP void write_pending(const Classified& b, bool& pending, __m256i& odd_before,
                                     std::uint8_t*& out) {
    if (pending) out = write_block(b, odd_before, out);
    pending = false;
}

// The designators that start at each byte of a block of 32, from its
// escapes and its loads at 1, 2 and 3.
struct Designators {
    std::uint32_t to_ascii, to_plane1, to_plane2;
};

BIG5CNS_AVX2_STEP Designators designators_of(__m256i escape, __m256i v1, __m256i v2, __m256i v3) {
    const __m256i esc_paren = _mm256_and_si256(escape, _mm256_cmpeq_epi8(v1, splat(SPLAT_PAREN)));
    const __m256i esc_dollar_paren =
        _mm256_and_si256(_mm256_and_si256(escape, _mm256_cmpeq_epi8(v1, splat(SPLAT_DOLLAR))),
                         _mm256_cmpeq_epi8(v2, splat(SPLAT_PAREN)));
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(
                _mm256_and_si256(esc_paren, _mm256_cmpeq_epi8(v2, splat(SPLAT_B))))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(
                _mm256_and_si256(esc_dollar_paren, _mm256_cmpeq_epi8(v3, splat(SPLAT_G))))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(
                _mm256_and_si256(esc_dollar_paren, _mm256_cmpeq_epi8(v3, splat(SPLAT_H)))))};
}

// How many bytes past a block of Bytes end a designator that starts in it:
// one whose last byte is bit j past the block sets bit j of `past`, then
// read from a row of nibbles. One designator at most is cut.
template <int Bytes>
constexpr std::uint32_t designator_spill(std::uint64_t to_ascii, std::uint64_t to_planes) {
    constexpr std::uint32_t SPILL_OF_PAST = 0x33332210u; // 1 + the top bit of past
    const auto past =
        static_cast<std::uint32_t>(to_planes >> (Bytes - 3) | to_ascii >> (Bytes - 2));
    return SPILL_OF_PAST >> 4 * past & 0xF;
}

static_assert(designator_spill<32>(1u << 29, 0) == 0 && designator_spill<32>(1u << 30, 0) == 1 &&
              designator_spill<32>(1u << 31, 0) == 2 && designator_spill<32>(0, 1u << 28) == 0 &&
              designator_spill<32>(0, 1u << 29) == 1 && designator_spill<32>(0, 1u << 30) == 2 &&
              designator_spill<32>(0, 1u << 31) == 3);
static_assert(designator_spill<64>(std::uint64_t{1} << 63, 0) == 2 &&
              designator_spill<64>(0, std::uint64_t{1} << 62) == 2 &&
              designator_spill<64>(0, std::uint64_t{1} << 31) == 0);

// The units of a block of Bytes bytes, bit k for byte k.
struct BlockUnits {
    std::uint64_t ascii;    // bytes in ASCII, a designator of it included
    std::uint64_t plane2;   // bytes in plane 2, likewise
    std::uint64_t odd_rows; // bytes after which row bytes lie at odd places
    std::uint64_t in_pairs; // bytes of pairs
    std::uint64_t rows;     // row bytes of pairs
    std::uint64_t keep;     // bytes that give a byte: all but designators'
    std::uint32_t stop;     // the first byte of a unit taken no further, or Bytes
    std::uint32_t skip;     // bytes past the block that end a designator
};

// A block of Bytes bytes classified from its escapes, its designators,
// its row bytes and whether the byte past it is one, with what the block
// before carried: the state at byte 0, whether row bytes lie at odd
// places there, and how many bytes at the start end a designator.
template <int Bytes>
BIG5CNS_AVX2_STEP BlockUnits classify(ShiftState state, std::uint32_t odd_phase, std::uint32_t skip,
                                      std::uint64_t escapes, std::uint64_t to_ascii,
                                      std::uint64_t to_plane1, std::uint64_t to_plane2,
                                      std::uint64_t row_ok, std::uint64_t row_past) {
    constexpr std::uint64_t ALL = Bytes == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Bytes) - 1;
    const std::uint64_t to_planes = to_plane1 | to_plane2;
    const std::uint64_t designators = to_ascii | to_planes;
    // The bytes of designators, those that end in the block before too:
    // three from each, a fourth from those of the planes.
    const std::uint64_t cover = ((std::uint64_t{1} << skip) - 1) | designators | designators << 1 |
                                designators << 2 | to_planes << 3;
    BlockUnits u{};
    u.ascii = runs_from(to_ascii, to_planes, state == SHIFT_ASCII) & ALL;
    u.plane2 = runs_from(to_plane2, to_ascii | to_plane1, state == SHIFT_PLANE2);
    // A plane designator at an odd place puts the row bytes after it at
    // odd places: it is 4 bytes long. ASCII between leaves the place as it
    // was, which counts for nothing there.
    u.odd_rows = runs_from(to_planes & ODD_BITS, to_planes & EVEN_BITS, odd_phase);
    u.keep = ~cover & ALL;
    u.in_pairs = ~u.ascii & u.keep;
    u.rows = u.in_pairs & (EVEN_BITS ^ u.odd_rows);
    // A pair stops the block at its row byte where either byte is no row
    // byte (an escape, a designator included, as column stops it); so
    // does an escape that is no whole designator.
    const std::uint64_t pair_ok = row_ok & (row_ok >> 1 | row_past << (Bytes - 1));
    const std::uint64_t stops = (u.rows & ~pair_ok) | (escapes & ~designators);
    u.stop = stops ? static_cast<std::uint32_t>(__builtin_ctzll(stops)) : Bytes;
    u.skip = designator_spill<Bytes>(to_ascii, to_planes);
    return u;
}

BIG5CNS_AVX2_STEP ShiftState state_at(const BlockUnits& u, std::uint32_t k) {
    return u.ascii >> k & 1 ? SHIFT_ASCII : u.plane2 >> k & 1 ? SHIFT_PLANE2 : SHIFT_PLANE1;
}

// The 32 bytes from byte `from` of a classified block, for write_block,
// from their loads at 0 and 1. A 16-bit lane holds a pair at an even
// place or the row byte of one at an odd place, which the load one byte
// on holds: one lookup for both. The bytes of a pair are in one state.
BIG5CNS_AVX2_STEP Classified half_of(const std::uint8_t* at, __m256i v0, __m256i v1,
                                     const BlockUnits& u, int from) {
    const auto bits = [from](std::uint64_t m) { return static_cast<std::uint32_t>(m >> from); };
    const __m256i odd_bytes = bytes_of_bits(bits(u.odd_rows));
    const __m256i odd_lanes = _mm256_srai_epi16(odd_bytes, 15);
    return {at,
            plane_pair_indexes(_mm256_blendv_epi8(v0, v1, odd_lanes),
                               _mm256_srai_epi16(bytes_of_bits(bits(u.plane2)), 15)),
            odd_bytes, bytes_of_bits(bits(u.in_pairs)), bits(u.keep)};
}

// What a block hands on from its byte k, the last, to the next: the
// state, whether its byte 0 is a column byte, whether row bytes lie at
// odd places, and the bytes that end a designator (spill).
BIG5CNS_AVX2_STEP void carry_past(const BlockUnits& u, std::uint32_t k, std::uint32_t spill,
                                  ShiftState& state, std::uint32_t& column_first,
                                  std::uint32_t& odd_phase, std::uint32_t& skip) {
    state = state_at(u, k);
    column_first = u.rows >> k & 1;
    odd_phase = u.odd_rows >> k & 1;
    skip = spill;
}

// A block stopped at a unit, written up to it: the 32 bytes from byte
// `from` of the block classified as u, the stop among them.
BIG5CNS_AVX2_STEP CNSUnits stopped(Classified block, const BlockUnits& u, std::uint32_t from,
                                   const std::uint8_t* in, __m256i& odd_before, std::uint8_t* out) {
    block.keep &= (1u << (u.stop - from)) - 1;
    out = write_block(block, odd_before, out);
    return {in + u.stop, out, state_at(u, u.stop), false};
}

// Where the runs take over at a block: its first unit start, after the
// column byte of a pair begun before, whose trail byte is written here.
BIG5CNS_AVX2_STEP CNSUnits for_runs(const std::uint8_t* in, std::uint32_t column_first,
                                    std::uint32_t skip, ShiftState state, __m256i odd_before,
                                    std::uint8_t* out) {
    if (column_first) *out++ = static_cast<std::uint8_t>(_mm256_extract_epi8(odd_before, 31));
    return {in + column_first + skip, out, state, true};
}

// The number of the state that a designator whose bytes are the word w,
// the first low, sets, or -1 for an escape that is none: one compare for
// each, where 4 bytes are readable.
constexpr std::uint32_t word_of(const Designator& d) {
    return d.bytes[0] | d.bytes[1] << 8 | d.bytes[2] << 16 | std::uint32_t{d.bytes[3]} << 24;
}

constexpr std::int32_t designator_in(std::uint32_t w) {
    static_assert(DESIGNATORS[SHIFT_ASCII].size == 3);
    if ((w & 0xFFFFFFu) == word_of(DESIGNATORS[SHIFT_ASCII])) return number_of(SHIFT_ASCII);
    if (w == word_of(DESIGNATORS[SHIFT_PLANE1])) return number_of(SHIFT_PLANE1);
    if (w == word_of(DESIGNATORS[SHIFT_PLANE2])) return number_of(SHIFT_PLANE2);
    return -1;
}

static_assert(recognises_designators([](const std::uint8_t* b) {
    const std::int32_t n = designator_in(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24);
    return Recognised{n < 0 ? SHIFT_INVALID : EscapeAnswer{state_from_number(n)},
                      n < 0 ? 0 : DESIGNATORS[n].size};
}));

// From an escape at in, the designators there and the ASCII between them,
// as where a sentence ends and another begins: in, state and out move
// past them. Gives whether the blocks go on from in, a unit start that is
// no escape; where it is one that is no designator, or too few bytes are
// left, the caller takes over.
BIG5CNS_AVX2_STEP bool take_designators(const std::uint8_t*& in, const std::uint8_t* end,
                                        ShiftState& state, std::uint8_t*& out) {
    do {
        std::uint32_t w;
        std::memcpy(&w, in, sizeof w);
        const std::int32_t n = designator_in(w);
        if (n < 0) return false;
        in += DESIGNATORS[n].size;
        state = state_from_number(n);
        if (state == SHIFT_ASCII) in = copy_to_byte(in, end, ESC, out);
        if (end - in < CNS_UNITS_READS) return false;
    } while (*in == ESC);
    return true;
}

// What a block of 64 bytes reads: the block, and as a block of 32 past
// its first half reads. Where fewer are readable, a block is 32 bytes.
constexpr std::ptrdiff_t UNITS64_READS = 32 + CNS_UNITS_READS;

// Bytes of pairs before an escape in a block that go as pairs alone, the
// designators after them one by one, rather than as a block of every kind.
constexpr std::uint32_t LONG_PAIRS = 8;

// Where the 32 bytes after a block hold an escape before this byte, the
// two are classified as one of 64.
constexpr std::uint32_t EARLY_ESCAPE = 16;

} // namespace

// A block is 32 bytes at a fixed stride; it reads 3 more, for designators
// and the pairs that end in the next block. Every byte of a taken unit
// gives one byte or none: an ASCII byte itself, a designator nothing, a
// pair's row byte its lead byte and its column byte its trail byte. So the
// block's output is its bytes, the pairs' coded in place, less those of
// the designators. Carried from block to block: the state, whether byte 0
// is a column byte, how many bytes of a designator the block starts with,
// and the codes of the pairs at odd places. A block of every kind is
// written once the next is classified, or where the next is of another
// kind. Where the 32 bytes after one hold an escape early on, as in
// mixed text, the two are classified as one of 64, their masks in 64
// bits, and written one after the other.
BIG5CNS_AVX2 CNSUnits cns_units_avx2(ShiftState state, const std::uint8_t* in,
                                     const std::uint8_t* end, std::uint8_t* out) {
    using namespace avx2;
    std::uint32_t column_first = 0; // byte 0 is the column of a pair begun before
    std::uint32_t odd_phase = 0;    // row bytes lie at odd places
    std::uint32_t skip = 0;         // bytes at the start that end a designator
    __m256i odd_before = _mm256_setzero_si256();
    Classified last{};    // the block before, classified
    bool pending = false; // and not yet written
    while (end - in >= CNS_UNITS_READS) {
        __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i escape = _mm256_cmpeq_epi8(v0, splat(SPLAT_ESC));
        auto escapes = static_cast<std::uint32_t>(_mm256_movemask_epi8(escape));
        if (state == SHIFT_ASCII && skip == 0 && escapes == 0) {
            // A block of ASCII alone: up to the next escape, as the plain
            // loop copies it.
            write_pending(last, pending, odd_before, out);
            in = copy_to_byte(in, end, ESC, out);
            if (end - in < CNS_UNITS_READS) break;
            v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
            escape = _mm256_cmpeq_epi8(v0, splat(SPLAT_ESC));
            escapes = static_cast<std::uint32_t>(_mm256_movemask_epi8(escape));
        }
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        if (((escapes & ((1u << LONG_PAIRS) - 1)) | skip) == 0 && state != SHIFT_ASCII) {
            const std::uint32_t rows_in = row_bytes(v0);
            if (escapes == 0) {
                // Pairs alone, all of one alignment: their bytes rows, and
                // the column past the block of a pair begun at byte 31.
                if (rows_in == ~0u && (column_first == 0 || row_bytes(v1) >> 31)) {
                    write_pending(last, pending, odd_before, out);
                    store_pairs(v0, v1, state, column_first, odd_before, out);
                    out += 32;
                    in += 32;
                    continue;
                }
            } else {
                // Pairs up to an escape that a long stretch of them leads
                // to, as at the end of a sentence of prose: they go as
                // above, then the designators and the ASCII after them
                // one by one, cheaper than a block of every kind where
                // escapes are few, and than the caller's loop.
                const auto at = static_cast<std::uint32_t>(__builtin_ctz(escapes));
                const std::uint32_t before = (1u << at) - 1;
                if (((at - column_first) & 1) == 0 && (rows_in & before) == before) {
                    write_pending(last, pending, odd_before, out);
                    store_pairs(v0, v1, state, column_first, odd_before, out);
                    in += at;
                    out += at;
                    column_first = 0;
                    odd_phase = 0;
                    if (!take_designators(in, end, state, out)) return {in, out, state, false};
                    continue;
                }
            }
        }
        const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2));
        const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 3));
        const Designators d = designators_of(escape, v1, v2, v3);
        // 64 bytes classified at once, then written as two blocks, where
        // the second half holds an escape: without one it is ASCII or
        // pairs alone, which the paths above take faster.
        __m256i w0 = v0, w_escape = escape;
        std::uint32_t w_escapes = 0;
        if (end - in >= UNITS64_READS) {
            w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
            w_escape = _mm256_cmpeq_epi8(w0, splat(SPLAT_ESC));
            w_escapes = static_cast<std::uint32_t>(_mm256_movemask_epi8(w_escape));
        }
        if ((w_escapes & ((1u << EARLY_ESCAPE) - 1)) != 0) {
            const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 33));
            const __m256i w2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 34));
            const __m256i w3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 35));
            const Designators e = designators_of(w_escape, w1, w2, w3);
            const BlockUnits u = classify<64>(
                state, odd_phase, skip, escapes | std::uint64_t{w_escapes} << 32,
                d.to_ascii | std::uint64_t{e.to_ascii} << 32,
                d.to_plane1 | std::uint64_t{e.to_plane1} << 32,
                d.to_plane2 | std::uint64_t{e.to_plane2} << 32,
                row_bytes(v0) | std::uint64_t{row_bytes(w0)} << 32, row_bytes(w1) >> 31);
            if (static_cast<std::uint32_t>(u.ascii) == 0 && u.stop >= 32) {
                write_pending(last, pending, odd_before, out);
                return for_runs(in, column_first, skip, state, odd_before, out);
            }
            const Classified low = half_of(in, v0, v1, u, 0);
            if (u.stop < 32) {
                write_pending(last, pending, odd_before, out);
                return stopped(low, u, 0, in, odd_before, out);
            }
            write_pending(last, pending, odd_before, out);
            out = write_block(low, odd_before, out);
            if ((u.ascii >> 32) == 0 && u.stop == 64) {
                // The second half holds pairs and plane designators alone.
                in += 32;
                carry_past(u, 31, designator_spill<32>(d.to_ascii, d.to_plane1 | d.to_plane2),
                           state, column_first, odd_phase, skip);
                return for_runs(in, column_first, skip, state, odd_before, out);
            }
            const Classified high = half_of(in + 32, w0, w1, u, 32);
            if (u.stop < 64) return stopped(high, u, 32, in, odd_before, out);
            last = high;
            pending = true;
            in += 64;
            carry_past(u, 63, u.skip, state, column_first, odd_phase, skip);
            continue;
        }
        const BlockUnits u = classify<32>(state, odd_phase, skip, escapes, d.to_ascii, d.to_plane1,
                                          d.to_plane2, row_bytes(v0), row_bytes(v1) >> 31);
        // Pairs and plane designators alone, as in dense text, which the
        // runs take faster: for them, from the first unit start.
        if (u.ascii == 0 && u.stop == 32) {
            write_pending(last, pending, odd_before, out);
            return for_runs(in, column_first, skip, state, odd_before, out);
        }
        const Classified block = half_of(in, v0, v1, u, 0);
        write_pending(last, pending, odd_before, out);
        if (u.stop < 32) return stopped(block, u, 0, in, odd_before, out);
        last = block;
        pending = true;
        in += 32;
        carry_past(u, 31, u.skip, state, column_first, odd_phase, skip);
    }
    write_pending(last, pending, odd_before, out);
    // A pair begun at the last byte ends with the first here; a designator
    // ends in the bytes here.
    if (column_first) {
        *out++ = static_cast<std::uint8_t>(_mm256_extract_epi8(odd_before, 31));
        ++in;
    }
    in += skip;
    return {in, out, state, false};
}

// The count of a piece for a room, 32 bytes at a time.

namespace {

// What a piece's bytes give back of a byte apiece: an ESC stands for a
// designator of the ASCII size, an ESC before the byte that starts the
// plane designators for one of theirs.
constexpr int ASCII_CUT = DESIGNATORS[SHIFT_ASCII].size;
constexpr std::uint8_t PLANE_MARK = DESIGNATORS[SHIFT_PLANE1].bytes[1];
static_assert(DESIGNATORS[SHIFT_PLANE1].size == ASCII_CUT + 1 &&
                  DESIGNATORS[SHIFT_PLANE2].size == ASCII_CUT + 1 &&
                  DESIGNATORS[SHIFT_PLANE2].bytes[1] == PLANE_MARK &&
                  DESIGNATORS[SHIFT_ASCII].bytes[1] != PLANE_MARK,
              "one mark for the plane designators, a byte longer than ASCII's");

// The 32 bytes of v moved down by N, zeros past them: the loads N bytes
// on of a block whose end is the end of what may be read.
template <int N> BIG5CNS_AVX2_STEP __m256i moved_down(__m256i v) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, N);
}

// What each of 32 bytes gives back, given the same bytes a byte on.
BIG5CNS_AVX2_STEP __m256i cuts_of(__m256i v, __m256i v1) {
    const __m256i esc = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(ESC)));
    const __m256i mark = _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(static_cast<char>(PLANE_MARK)));
    return _mm256_and_si256(esc,
                            _mm256_sub_epi8(_mm256_set1_epi8(ASCII_CUT), mark)); // a mark is -1
}

// The first byte j of a block whose cuts are given where j + 1 less the
// cuts up to it passes over (0 <= over < 32), or 32: the sums of the
// cuts in place, the low half's added to the high half's.
BIG5CNS_AVX2_STEP std::uint32_t first_past(__m256i cuts, std::size_t over) {
    __m256i sum = _mm256_add_epi8(cuts, _mm256_slli_si256(cuts, 1));
    sum = _mm256_add_epi8(sum, _mm256_slli_si256(sum, 2));
    sum = _mm256_add_epi8(sum, _mm256_slli_si256(sum, 4));
    sum = _mm256_add_epi8(sum, _mm256_slli_si256(sum, 8));
    const __m256i low_sum =
        _mm256_shuffle_epi8(_mm256_permute2x128_si256(sum, sum, 0x08), _mm256_set1_epi8(15));
    sum = _mm256_add_epi8(sum, low_sum);
    // At most 96 given back, so what the bytes give stays within a
    // signed byte.
    const __m256i gives = _mm256_sub_epi8(_mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                           13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                                           23, 24, 25, 26, 27, 28, 29, 30, 31, 32),
                                          sum);
    const auto past = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(gives, _mm256_set1_epi8(static_cast<char>(over)))));
    return past ? static_cast<std::uint32_t>(__builtin_ctz(past)) : 32;
}

} // namespace

BIG5CNS_AVX2 std::size_t cns_piece_avx2(const std::uint8_t* p, std::size_t most, std::size_t room) {
    std::size_t x = 0, cut = 0;   // every start of the x bytes gives no more than room
    if (most < CNS_PIECE_READS) { // too few for a block: a byte at a time
        for (; x < most; ++x) {
            if (p[x] == ESC)
                cut += x + 1 < most && p[x + 1] == PLANE_MARK ? ASCII_CUT + 1 : ASCII_CUT;
            if (x + 1 > room + cut) break;
        }
        return x;
    }
    for (; most - x > 32; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 1));
        if (const std::size_t over = room + cut - x; over < 32) { // it may pass inside
            const std::uint32_t j = first_past(cuts_of(v, v1), over);
            if (j < 32) return x + j;
        }
        const auto escapes = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(ESC)))));
        const auto marks = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(static_cast<char>(PLANE_MARK)))));
        cut += static_cast<std::size_t>(ASCII_CUT * __builtin_popcount(escapes) +
                                        __builtin_popcount(escapes & marks));
    }
    // The last bytes, in the 32 that end at most, those counted masked
    // off: they give no more than over there. The byte past most is no
    // mark.
    alignas(32) static constexpr std::uint8_t LATER[64] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::size_t at = most - CNS_PIECE_READS, counted = x - at;
    const std::size_t over = room + cut - at;
    if (over >= 32) return most;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i later =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LATER + 32 - counted));
    const std::uint32_t j = first_past(_mm256_and_si256(cuts_of(v, moved_down<1>(v)), later), over);
    return j < 32 ? at + j : most;
}

} // namespace big5cns
#endif
