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

    // All in 16 bits: every CNS index here is below 2^15.
    __m256i e = _mm256_add_epi16(index, offsets16(BIG5_TO_CNS_TABLE, index));
    __m256i second = _mm256_cmpgt_epi16(e, _mm256_set1_epi16(CNS_PER_PLANE - 1));
    __m256i in_plane =
        _mm256_sub_epi16(e, _mm256_and_si256(second, _mm256_set1_epi16(CNS_PER_PLANE)));
    __m256i row =
        _mm256_srli_epi16(_mm256_mulhi_epu16(in_plane, _mm256_set1_epi16(-20915)), 6); // / 94
    __m256i column =
        _mm256_sub_epi16(in_plane, _mm256_mullo_epi16(row, _mm256_set1_epi16(CNS_PER_ROW)));
    __m256i codes = _mm256_or_si256(
        _mm256_add_epi16(row, _mm256_set1_epi16(CNS_FIRST)),
        _mm256_slli_epi16(_mm256_add_epi16(column, _mm256_set1_epi16(CNS_FIRST)), 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_column), codes);
    const std::uint32_t planes = lane_bits(second);
    *plane2 = planes;
    return n;
}

} // namespace big5cns
#endif
