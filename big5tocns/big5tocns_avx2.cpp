// 16 Big5 codes at a time with AVX2; the same bytes as big5_to_cns.
#include "big5cns/big5tocns_vector.h"

#if defined(__x86_64__)
#include "big5cns/vector_lookup.h"

namespace big5cns {

BIG5CNS_AVX2 std::size_t big5_to_cns_x16(const std::uint8_t in[32], std::uint8_t row_column[32],
                                         std::uint32_t* plane2) {
    using namespace avx2;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i lead = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    __m256i trail = _mm256_srli_epi16(v, 8);
    __m256i upper = _mm256_cmpgt_epi16(trail, _mm256_set1_epi16(0xA0));
    __m256i t = _mm256_add_epi16(_mm256_sub_epi16(trail, _mm256_set1_epi16(0x40)),
                                 _mm256_and_si256(upper, _mm256_set1_epi16(-0x22)));
    __m256i index = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_sub_epi16(lead, _mm256_set1_epi16(0xA1)), _mm256_set1_epi16(157)),
        t);
    // Up to the first ASCII byte where a lead byte is due, and up to the
    // first pair outside the code space.
    const std::uint32_t ok = lane_bits(_mm256_cmpgt_epi16(lead, _mm256_set1_epi16(0x7F))) &
                             lanes_within(index, BIG5_INDEX_LAST);
    const std::size_t n = leading(ok);
    if (n == 0) return 0;
    index = _mm256_and_si256(index, lanes_of(ok)); // 0 where not ok

    __m256i halves[2] = {low8(index), high8(index)};
    __m256i codes[2];
    std::uint32_t planes = 0;
    for (int h = 0; h < 2; ++h) {
        __m256i e = _mm256_add_epi32(halves[h], offsets(BIG5_TO_CNS_TABLE, halves[h]));
        __m256i second = _mm256_cmpgt_epi32(e, _mm256_set1_epi32(CNS_PER_PLANE - 1));
        __m256i in_plane =
            _mm256_sub_epi32(e, _mm256_and_si256(second, _mm256_set1_epi32(CNS_PER_PLANE)));
        __m256i row = _mm256_srli_epi32(_mm256_mullo_epi32(in_plane, _mm256_set1_epi32(44621)), 22);
        __m256i column =
            _mm256_sub_epi32(in_plane, _mm256_mullo_epi32(row, _mm256_set1_epi32(CNS_PER_ROW)));
        codes[h] = _mm256_or_si256(
            _mm256_add_epi32(row, _mm256_set1_epi32(CNS_FIRST)),
            _mm256_slli_epi32(_mm256_add_epi32(column, _mm256_set1_epi32(CNS_FIRST)), 8));
        planes |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(second)))
                  << (8 * h);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_column), pack16(codes[0], codes[1]));
    *plane2 = planes;
    return n;
}

} // namespace big5cns
#endif
