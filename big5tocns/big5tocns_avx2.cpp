// SPDX-License-Identifier: BSD-2-Clause
// 16 Big5 codes at a time with AVX2; the same bytes as big5_to_cns.
#include "big5tocns_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "vector256.h"

namespace big5cns {

BIG5CNS_AVX2 std::size_t big5_to_cns_avx2(const std::uint8_t in[32], std::uint8_t row_column[32],
                                          std::uint32_t* plane2) {
    using namespace avx2;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i lead = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    __m256i trail = _mm256_srli_epi16(v, 8);
    __m256i index = big5_index<Lanes256>(lead, trail);
    // Up to the first ASCII byte where a lead byte is due, and up to the
    // first pair outside the code space.
    const std::uint32_t ok = lane_bits(_mm256_cmpgt_epi16(lead, _mm256_set1_epi16(ASCII_LAST))) &
                             lanes_within(index, BIG5_INDEX_LAST);
    const std::size_t n = leading(ok);
    if (n == 0) return 0;
    index = _mm256_and_si256(index, lanes_of(ok)); // 0 where not ok

    // All in 16 bits: every CNS index here is below 2^15.
    __m256i e = _mm256_add_epi16(index, offsets16(BIG5_TO_CNS_TABLE, index));
    __m256i plane2_lanes = _mm256_cmpgt_epi16(e, _mm256_set1_epi16(CNS_PER_PLANE - 1));
    __m256i in_plane =
        _mm256_sub_epi16(e, _mm256_and_si256(plane2_lanes, _mm256_set1_epi16(CNS_PER_PLANE)));
    __m256i codes = cns_bytes<Lanes256>(in_plane);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_column), codes);
    *plane2 = lane_bits(plane2_lanes);
    return n;
}

namespace {

// pshufb controls that lay out a group of four codes, each after its
// designator where the plane changes. Keyed by the plane before (bit 0) and
// the planes of the four (bits 1 to 4); the source holds the codes in bytes
// 0 to 7 and ESC $ ( G H in bytes 8 to 12.
struct Expansion {
    std::uint8_t control[32][32];
    std::uint8_t size[32];
};

constexpr int SOURCE_DESIGNATOR = 8;

constexpr Expansion make_expansion() {
    Expansion x{};
    for (int key = 0; key < 32; ++key) {
        int at = 0;
        int before = key & 1;
        for (int k = 0; k < 4; ++k) {
            const int plane2 = key >> (1 + k) & 1;
            if (plane2 != before) {
                for (int b = 0; b < 3; ++b)
                    x.control[key][at++] = static_cast<std::uint8_t>(SOURCE_DESIGNATOR + b);
                x.control[key][at++] =
                    static_cast<std::uint8_t>(SOURCE_DESIGNATOR + 3 + plane2) /* G or H */;
            }
            x.control[key][at++] = static_cast<std::uint8_t>(2 * k);
            x.control[key][at++] = static_cast<std::uint8_t>(2 * k + 1);
            before = plane2;
        }
        x.size[key] = static_cast<std::uint8_t>(at);
        while (at < 32) x.control[key][at++] = 0x80;
    }
    return x;
}

constexpr Expansion EXPANSION = make_expansion();

static_assert(EXPANSION.size[0] == 8 && EXPANSION.size[0b11111] == 8); // one plane throughout
static_assert(EXPANSION.size[0b01010] == 24);                          // a change at every code

} // namespace

BIG5CNS_AVX2 std::uint8_t* put_designated_avx2(const std::uint8_t row_column[32],
                                               std::uint32_t plane2, std::size_t groups,
                                               std::uint32_t plane2_before, std::uint8_t* o) {
    const std::uint8_t* one = DESIGNATORS[SHIFT_PLANE1].bytes;
    const std::uint8_t* two = DESIGNATORS[SHIFT_PLANE2].bytes;
    const __m128i designators =
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, one[0], one[1], one[2], one[3], two[3], 0, 0, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        __m128i source = _mm_or_si128(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row_column + 8 * g)), designators);
        const std::uint32_t key = plane2_before | (plane2 >> (4 * g) & 0xF) << 1;
        const std::uint8_t* control = EXPANSION.control[key];
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(o),
            _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(control))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                         _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                      control + 16))));
        o += EXPANSION.size[key];
        plane2_before = plane2 >> (4 * g + 3) & 1;
    }
    return o;
}

} // namespace big5cns
#endif
