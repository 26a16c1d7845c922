// SPDX-License-Identifier: BSD-2-Clause
// The x86 intrinsics of the kernels over SIMDe, for the tests' second
// build of the kernels (BIG5CNS_EMULATED), which runs on any processor.
// SIMDe 0.7.4 lacks a few of them, and BMI and POPCNT altogether: those
// are defined here, lane by lane, over SIMDe's own lanes. Each is checked
// against the processor where it has AVX-512 (emulated_x86_test.cpp).
// With BIG5CNS_EMULATED_NO_ALIASES the definitions keep their own names
// alone, beside the processor's.
#ifndef BIG5CNS_TESTS_EMULATED_X86_H
#define BIG5CNS_TESTS_EMULATED_X86_H

#if !defined(BIG5CNS_EMULATED_NO_ALIASES)
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

namespace big5cns::emulated {

using V512 = simde__m512i;
using Lanes512 = simde__m512i_private;

inline Lanes512 lanes(V512 v) {
    return simde__m512i_to_private(v);
}

inline V512 vector(const Lanes512& l) {
    return simde__m512i_from_private(l);
}

inline bool bit(std::uint64_t mask, int k) {
    return (mask >> k & 1) != 0;
}

// AVX-512 BW, VBMI2 and F.

inline V512 mm512_mulhi_epu16(V512 a, V512 b) {
    const Lanes512 x = lanes(a), y = lanes(b);
    Lanes512 r = x;
    for (int k = 0; k < 32; ++k)
        r.u16[k] = static_cast<std::uint16_t>(std::uint32_t{x.u16[k]} * y.u16[k] >> 16);
    return vector(r);
}

inline V512 mm512_mask_sub_epi16(V512 src, std::uint32_t mask, V512 a, V512 b) {
    const Lanes512 x = lanes(a), y = lanes(b);
    Lanes512 r = lanes(src);
    for (int k = 0; k < 32; ++k)
        if (bit(mask, k)) r.u16[k] = static_cast<std::uint16_t>(x.u16[k] - y.u16[k]);
    return vector(r);
}

inline V512 mm512_cvtepu8_epi16(simde__m256i a) {
    const simde__m256i_private x = simde__m256i_to_private(a);
    Lanes512 r;
    for (int k = 0; k < 32; ++k) r.u16[k] = x.u8[k];
    return vector(r);
}

inline V512 mm512_cvtepu8_epi32(simde__m128i a) {
    const simde__m128i_private x = simde__m128i_to_private(a);
    Lanes512 r;
    for (int k = 0; k < 16; ++k) r.u32[k] = x.u8[k];
    return vector(r);
}

inline V512 mm512_maskz_compress_epi8(std::uint64_t mask, V512 a) {
    const Lanes512 x = lanes(a);
    Lanes512 r{};
    int at = 0;
    for (int k = 0; k < 64; ++k)
        if (bit(mask, k)) r.u8[at++] = x.u8[k];
    return vector(r);
}

inline V512 mm512_mask_expand_epi8(V512 src, std::uint64_t mask, V512 a) {
    const Lanes512 x = lanes(a);
    Lanes512 r = lanes(src);
    int from = 0;
    for (int k = 0; k < 64; ++k)
        if (bit(mask, k)) r.u8[k] = x.u8[from++];
    return vector(r);
}

// Compares of signed 16-bit lanes, by their operator.
template <class Compare> std::uint32_t compare_epi16(V512 a, V512 b, Compare compare) {
    const Lanes512 x = lanes(a), y = lanes(b);
    std::uint32_t mask = 0;
    for (int k = 0; k < 32; ++k) mask |= std::uint32_t{compare(x.i16[k], y.i16[k])} << k;
    return mask;
}

inline std::uint32_t mm512_cmpeq_epi16_mask(V512 a, V512 b) {
    return compare_epi16(a, b, [](std::int16_t x, std::int16_t y) { return x == y; });
}

inline std::uint32_t mm512_cmpgt_epi16_mask(V512 a, V512 b) {
    return compare_epi16(a, b, [](std::int16_t x, std::int16_t y) { return x > y; });
}

inline std::uint32_t mm512_cmplt_epi16_mask(V512 a, V512 b) {
    return compare_epi16(a, b, [](std::int16_t x, std::int16_t y) { return x < y; });
}

// The 64-bit lanes of a above those of b, shifted down by count lanes.
inline V512 mm512_alignr_epi64(V512 a, V512 b, int count) {
    const Lanes512 x = lanes(a), y = lanes(b);
    Lanes512 r;
    for (int k = 0; k < 8; ++k) {
        const int from = k + (count & 7);
        r.i64[k] = from < 8 ? y.i64[from] : x.i64[from - 8];
    }
    return vector(r);
}

inline V512 mm512_maskz_loadu_epi16(std::uint32_t mask, const void* p) {
    Lanes512 r{};
    for (int k = 0; k < 32; ++k)
        if (bit(mask, k)) {
            std::uint16_t lane; // clang's vector lanes have no address
            std::memcpy(&lane, static_cast<const char*>(p) + 2 * k, 2);
            r.u16[k] = lane;
        }
    return vector(r);
}

inline void mm512_mask_storeu_epi16(void* p, std::uint32_t mask, V512 a) {
    const Lanes512 x = lanes(a);
    for (int k = 0; k < 32; ++k)
        if (bit(mask, k)) {
            const std::uint16_t lane = x.u16[k];
            std::memcpy(static_cast<char*>(p) + 2 * k, &lane, 2);
        }
}

// BMI1, BMI2 and POPCNT.

inline std::uint64_t bzhi_u64(std::uint64_t x, std::uint64_t n) {
    n &= 0xFF;
    return n >= 64 ? x : x & ((std::uint64_t{1} << n) - 1);
}

inline std::uint32_t bzhi_u32(std::uint32_t x, std::uint32_t n) {
    n &= 0xFF;
    return n >= 32 ? x : x & ((std::uint32_t{1} << n) - 1);
}

inline std::uint64_t tzcnt_u64(std::uint64_t x) {
    return x == 0 ? 64 : static_cast<std::uint64_t>(__builtin_ctzll(x));
}

inline std::uint32_t tzcnt_u32(std::uint32_t x) {
    return x == 0 ? 32 : static_cast<std::uint32_t>(__builtin_ctz(x));
}

inline std::uint64_t blsr_u64(std::uint64_t x) {
    return x & (x - 1);
}

inline long long popcnt_u64(std::uint64_t x) {
    return __builtin_popcountll(x);
}

// The low bits of x to the set bits of mask, in order.
inline std::uint64_t pdep_u64(std::uint64_t x, std::uint64_t mask) {
    std::uint64_t r = 0;
    for (int k = 0, from = 0; k < 64; ++k)
        if (bit(mask, k)) r |= std::uint64_t{bit(x, from++)} << k;
    return r;
}

// The bits of x at the set bits of mask, to the low bits in order.
inline std::uint64_t pext_u64(std::uint64_t x, std::uint64_t mask) {
    std::uint64_t r = 0;
    for (int k = 0, to = 0; k < 64; ++k)
        if (bit(mask, k)) r |= std::uint64_t{bit(x, k)} << to++;
    return r;
}

} // namespace big5cns::emulated

#if !defined(BIG5CNS_EMULATED_NO_ALIASES)
using __mmask32 = simde__mmask32;
#define _mm512_mulhi_epu16 big5cns::emulated::mm512_mulhi_epu16
#define _mm512_mask_sub_epi16 big5cns::emulated::mm512_mask_sub_epi16
#define _mm512_cvtepu8_epi16 big5cns::emulated::mm512_cvtepu8_epi16
#define _mm512_cvtepu8_epi32 big5cns::emulated::mm512_cvtepu8_epi32
#define _mm512_maskz_compress_epi8 big5cns::emulated::mm512_maskz_compress_epi8
#define _mm512_mask_expand_epi8 big5cns::emulated::mm512_mask_expand_epi8
#define _mm512_cmpeq_epi16_mask big5cns::emulated::mm512_cmpeq_epi16_mask
#define _mm512_cmpgt_epi16_mask big5cns::emulated::mm512_cmpgt_epi16_mask
#define _mm512_cmplt_epi16_mask big5cns::emulated::mm512_cmplt_epi16_mask
#define _mm512_alignr_epi64 big5cns::emulated::mm512_alignr_epi64
#define _mm512_maskz_loadu_epi16 big5cns::emulated::mm512_maskz_loadu_epi16
#define _mm512_mask_storeu_epi16 big5cns::emulated::mm512_mask_storeu_epi16
#define _bzhi_u64 big5cns::emulated::bzhi_u64
#define _bzhi_u32 big5cns::emulated::bzhi_u32
#define _tzcnt_u64 big5cns::emulated::tzcnt_u64
#define _tzcnt_u32 big5cns::emulated::tzcnt_u32
#define _blsr_u64 big5cns::emulated::blsr_u64
#define _mm_popcnt_u64 big5cns::emulated::popcnt_u64
#define _pdep_u64 big5cns::emulated::pdep_u64
#define _pext_u64 big5cns::emulated::pext_u64
#endif

#endif
