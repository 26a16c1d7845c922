// SPDX-License-Identifier: BSD-2-Clause
// What the AVX-512 kernels of both directions share. Each function is
// compiled for AVX-512 alone and called only where the processor has it
// (see have_avx512()).
#ifndef BIG5CNS_VECTOR512_H
#define BIG5CNS_VECTOR512_H

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

// GCC 12 takes the _mm512_undefined_* inside its own intrinsics for
// uninitialized variables, in the files of the kernels that include this.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define BIG5CNS_AVX512                                                                             \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

namespace big5cns::avx512 {

inline constexpr std::uint64_t EVEN = 0x5555555555555555u;

// The first of each two bytes in the runs of set bits of bits, counting
// from the start of each run: the lead bytes of Big5 text among its high
// bytes, the row bytes of a plane among its data. Adding the starts at
// even bits to bits carries through the runs that start there and clears
// them.
constexpr std::uint64_t firsts_of_twos(std::uint64_t bits) {
    const std::uint64_t starts = bits & ~(bits << 1);
    const std::uint64_t even_runs = bits & ~(bits + (starts & EVEN));
    return (even_runs & EVEN) | (bits & ~even_runs & ~EVEN);
}

static_assert(firsts_of_twos(0b1111) == 0b0101);
static_assert(firsts_of_twos(0b1110) == 0b1010);
static_assert(firsts_of_twos(0b1101'1011) == 0b0100'1001); // runs of two at 0, 3 and 6
static_assert(firsts_of_twos(0b0111'0110) == 0b0101'0010);

struct Iota {
    std::uint8_t bytes[64];
};

constexpr Iota make_iota() {
    Iota x{};
    for (int k = 0; k < 64; ++k) x.bytes[k] = static_cast<std::uint8_t>(k);
    return x;
}

// 0, 1, ... 63.
alignas(64) inline constexpr Iota IOTA = make_iota();

// The 16-bit offsets of 32 indexes in 16-bit lanes, those of the lanes in
// mask (the others 0), from an offset table's flat array: a gather of 32
// bits for each 16 lanes, whose low half is the offset.
template <class Table>
BIG5CNS_AVX512 inline __m512i offsets32(const Table& table, __m512i index, std::uint32_t lanes) {
    const int* flat = reinterpret_cast<const int*>(table.flat());
    index = _mm512_maskz_mov_epi16(lanes, index);
    const __m512i low =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), static_cast<__mmask16>(lanes),
                                    _mm512_cvtepi16_epi32(_mm512_castsi512_si256(index)), flat, 2);
    __m512i upper = _mm512_setzero_si512();
    if (lanes >> 16)
        upper = _mm512_mask_i32gather_epi32(
            upper, static_cast<__mmask16>(lanes >> 16),
            _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(index, 1)), flat, 2);
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(low)),
                              _mm512_cvtepi32_epi16(upper), 1);
}

} // namespace big5cns::avx512

#endif
#endif
