// 16 CNS codes of one plane at a time with AVX2; the same bytes as
// cns_to_big5.
#include "big5cns/cnstobig5_vector.h"

#if defined(__x86_64__)
#include "big5cns/vector_lookup.h"

#include <algorithm>

namespace big5cns {

namespace {

// 16 CNS indexes of the code space (16-bit lanes) to Big5 bytes.
BIG5CNS_AVX2 __attribute__((always_inline)) inline void indexes_to_big5(__m256i index,
                                                                        std::uint8_t big5[32]) {
    using namespace avx2;
    __m256i halves[2] = {low8(index), high8(index)};
    __m256i codes[2];
    for (int h = 0; h < 2; ++h) {
        __m256i j = _mm256_add_epi32(halves[h], offsets(CNS_TO_BIG5_TABLE, halves[h]));
        __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(j, _mm256_set1_epi32(53431)), 23); // / 157
        __m256i r = _mm256_sub_epi32(j, _mm256_mullo_epi32(q, _mm256_set1_epi32(157)));
        __m256i upper = _mm256_cmpgt_epi32(r, _mm256_set1_epi32(62));
        __m256i trail =
            _mm256_add_epi32(r, _mm256_add_epi32(_mm256_set1_epi32(0x40),
                                                 _mm256_and_si256(upper, _mm256_set1_epi32(0x22))));
        __m256i lead = _mm256_and_si256(_mm256_add_epi32(q, _mm256_set1_epi32(BIG5_LEAD_FIRST)),
                                        _mm256_set1_epi32(0xFF));
        codes[h] = _mm256_or_si256(lead, _mm256_slli_epi32(trail, 8));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(big5), pack16(codes[0], codes[1]));
}

// Row and column bytes of 16 pairs, and what each pair's plane adds.
BIG5CNS_AVX2 __m256i pair_indexes(__m256i v, __m256i plane_base) {
    __m256i row = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    __m256i column = _mm256_srli_epi16(v, 8);
    return _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_sub_epi16(row, _mm256_set1_epi16(CNS_FIRST)),
                           _mm256_set1_epi16(CNS_PER_ROW)),
        _mm256_add_epi16(_mm256_sub_epi16(column, _mm256_set1_epi16(CNS_FIRST)), plane_base));
}

} // namespace

BIG5CNS_AVX2 std::size_t cns_to_big5_x16(std::uint8_t plane, const std::uint8_t in[32],
                                         std::uint8_t big5[32]) {
    using namespace avx2;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // An ESC where a row byte is due: the stream may change state there,
    // which is for the window below.
    __m256i escape =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), _mm256_set1_epi16(ESC));
    if (!_mm256_testz_si256(escape, escape)) return 0;
    __m256i base = _mm256_set1_epi16(static_cast<short>((plane - CNS_PLANE1) * CNS_PER_PLANE));
    __m256i index = pair_indexes(v, base);
    const std::uint32_t ok = lanes_within(index, CNS_INDEX_LAST); // up to the first outside
    const std::size_t n = leading(ok);
    if (n == 0) return 0;
    indexes_to_big5(_mm256_and_si256(index, lanes_of(ok)), big5); // 0 where not ok
    return n;
}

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

BIG5CNS_AVX2 bool cns_window_x16(std::uint8_t plane, const std::uint8_t in[34],
                                 std::uint8_t big5[32], CNSWindow* window) {
    using namespace avx2;
    // Pairs and plane designators are both of even length, so from a unit
    // start every even offset starts a unit or is the second half of a
    // designator, and an ESC there must begin a designator of a plane.
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2));
    __m256i escape =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), _mm256_set1_epi16(ESC));
    __m256i esc_dollar = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x241B));
    __m256i then_g = _mm256_cmpeq_epi16(next, _mm256_set1_epi16(0x4728));
    __m256i then_h = _mm256_cmpeq_epi16(next, _mm256_set1_epi16(0x4828));
    const std::uint32_t starts = lane_bits(escape);
    const std::uint32_t plane_designators =
        lane_bits(_mm256_and_si256(esc_dollar, _mm256_or_si256(then_g, then_h)));
    const std::uint32_t to_plane2 = lane_bits(_mm256_and_si256(esc_dollar, then_h));
    // Units up to the first escape of another kind, which is for the loop.
    std::uint32_t limit =
        static_cast<std::uint32_t>(leading(~(starts & ~plane_designators) & 0xFFFFu));
    std::uint32_t below = (1u << limit) - 1;
    const std::uint32_t designators = plane_designators & below;

    std::uint32_t plane2 = plane == CNS_PLANE2 ? 0xFFFFu : 0u; // the plane of each lane
    for (std::uint32_t d = designators; d; d &= d - 1) {
        std::uint32_t from = 0xFFFFu << __builtin_ctz(d) & 0xFFFFu;
        plane2 = (plane2 & ~from) | (to_plane2 & d & -d ? from : 0u);
    }
    std::uint32_t pairs = ~(designators | designators << 1) & below;

    __m256i base = _mm256_and_si256(lanes_of(plane2), _mm256_set1_epi16(CNS_PER_PLANE));
    __m256i index = pair_indexes(v, base);
    // And up to the first pair outside the code space.
    const std::uint32_t outside = ~lanes_within(index, CNS_INDEX_LAST) & pairs;
    limit = std::min(limit, static_cast<std::uint32_t>(leading(~outside & 0xFFFFu)));
    if (limit == 0) return false;
    below = (1u << limit) - 1;
    pairs &= below;
    index = _mm256_and_si256(index, lanes_of(pairs)); // 0 elsewhere
    std::uint8_t all[32];
    indexes_to_big5(index, all);

    __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(all));
    __m128i low = _mm_shuffle_epi8(
        _mm256_castsi256_si128(codes),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(COMPACTION.control[pairs & 0xFF])));
    __m128i high = _mm_shuffle_epi8(
        _mm256_extracti128_si256(codes, 1),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(COMPACTION.control[pairs >> 8])));
    const auto low_bytes = static_cast<std::size_t>(2 * __builtin_popcount(pairs & 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(big5), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(big5 + low_bytes), high);

    // A designator in the last lane taken ends two bytes past it.
    const std::uint32_t last = limit - 1;
    window->consumed = 2 * limit + (designators >> last & 1) * 2;
    window->produced = static_cast<std::size_t>(2 * __builtin_popcount(pairs));
    window->plane = plane2 >> last & 1 ? CNS_PLANE2 : CNS_PLANE1;
    return true;
}

} // namespace big5cns
#endif
