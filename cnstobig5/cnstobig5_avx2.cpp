// 16 CNS codes of one plane at a time with AVX2; the same bytes as
// cns_to_big5.
#include "big5cns/cnstobig5_vector.h"

#if defined(__x86_64__)
#include "big5cns/vector_lookup.h"

namespace big5cns {

BIG5CNS_AVX2 bool cns_to_big5_x16(std::uint8_t plane, const std::uint8_t in[32],
                                  std::uint8_t big5[32]) {
    using namespace avx2;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // No ESC where a row byte is due: the stream may change state there.
    auto esc = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(ESC))));
    if (esc & 0x55555555u) return false;

    __m256i row = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    __m256i column = _mm256_srli_epi16(v, 8);
    __m256i index = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_sub_epi16(row, _mm256_set1_epi16(CNS_FIRST)),
                           _mm256_set1_epi16(CNS_PER_ROW)),
        _mm256_add_epi16(column, _mm256_set1_epi16(static_cast<short>(
                                     (plane - CNS_PLANE1) * CNS_PER_PLANE - CNS_FIRST))));
    if (!all_within(index, CNS_INDEX_LAST)) return false;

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
    return true;
}

} // namespace big5cns
#endif
