// AVX2 building blocks of the vector mappings. Each function is compiled
// for AVX2 alone, so that no baseline code picks up AVX2 instructions, and
// is called only where the processor has it.
#ifndef BIG5CNS_VECTOR_LOOKUP_H
#define BIG5CNS_VECTOR_LOOKUP_H

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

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

// One bit per 16-bit lane of a compare result.
BIG5CNS_AVX2 inline std::uint32_t lane_bits(__m256i lanes) {
    auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(lanes, lanes)));
    return (m & 0xFFu) | (m >> 8 & 0xFF00u);
}

// All ones in the 16-bit lanes whose bit is set in mask.
BIG5CNS_AVX2 inline __m256i lanes_of(std::uint32_t mask) {
    const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                          8192, 16384, -32768);
    return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(static_cast<short>(mask)), bit),
                              bit);
}

// The lanes in which 0 <= i <= last.
BIG5CNS_AVX2 inline std::uint32_t lanes_within(__m256i i, short last) {
    __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_setzero_si256(), i),
                                  _mm256_cmpgt_epi16(i, _mm256_set1_epi16(last)));
    return ~lane_bits(out) & 0xFFFFu;
}

// How many lanes from the first have their bit set in ok.
inline std::size_t leading(std::uint32_t ok) {
    return static_cast<std::size_t>(__builtin_ctz(~ok | 0x10000u));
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
