// AVX2 building blocks of the vector mappings. Each function is compiled
// for AVX2 alone, so that no baseline code picks up AVX2 instructions, and
// is called only where the processor has it.
#ifndef BIG5CNS_VECTOR_LOOKUP_H
#define BIG5CNS_VECTOR_LOOKUP_H

#if defined(__x86_64__)
#include <immintrin.h>

#define BIG5CNS_AVX2 __attribute__((target("avx2")))

namespace big5cns::avx2 {

// 16 indexes in 16-bit lanes, as two vectors of 8 in 32-bit lanes.
BIG5CNS_AVX2 inline __m256i low8(__m256i v) {
    return _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v));
}
BIG5CNS_AVX2 inline __m256i high8(__m256i v) {
    return _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v, 1));
}

// Two vectors of 8 values below 2^16 as one of 16, in order.
BIG5CNS_AVX2 inline __m256i pack16(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

// 0 <= i <= last in every 16-bit lane.
BIG5CNS_AVX2 inline bool all_within(__m256i i, short last) {
    __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_setzero_si256(), i),
                                  _mm256_cmpgt_epi16(i, _mm256_set1_epi16(last)));
    return _mm256_testz_si256(out, out);
}

// The offsets of 8 indexes (0 <= i <= the table's last), from an offset
// table's buckets: even entries are offset * 2, odd ones point into fine.
template <class Table> BIG5CNS_AVX2 inline __m256i offsets(const Table& table, __m256i i) {
    __m256i entry = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table.buckets()),
                                           _mm256_srli_epi32(i, Table::BUCKET_SHIFT), 4);
    __m256i offset = _mm256_srai_epi32(entry, 1);
    __m256i cut =
        _mm256_cmpeq_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(1)), _mm256_set1_epi32(1));
    if (_mm256_testz_si256(cut, cut)) return offset;
    __m256i at =
        _mm256_add_epi32(offset, _mm256_and_si256(i, _mm256_set1_epi32(Table::BUCKET - 1)));
    return _mm256_mask_i32gather_epi32(offset, reinterpret_cast<const int*>(table.fine()), at, cut,
                                       4);
}

} // namespace big5cns::avx2

#endif
#endif
