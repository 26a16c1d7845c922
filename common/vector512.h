// SPDX-License-Identifier: BSD-2-Clause
// What the AVX-512 kernels of both directions share. Each function is
// compiled for AVX-512 alone and called only where the processor has it
// (see have_avx512()).
#ifndef BIG5CNS_VECTOR512_H
#define BIG5CNS_VECTOR512_H

#include "cpu.h"

#if BIG5CNS_X86_KERNELS
#include "codespace.h"
#include "offset_table.h"

#if defined(BIG5CNS_EMULATED)
#include "emulated_x86.h" // the intrinsics over SIMDe, for the tests
#else
#include <immintrin.h>
#endif

#include <cstdint>

// GCC 12 takes the _mm512_undefined_* inside its own intrinsics for
// uninitialized variables: the kernels' code stands between these two.
#if !defined(__clang__)
#define BIG5CNS_AVX512_CODE_BEGIN                                                                  \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")           \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define BIG5CNS_AVX512_CODE_END _Pragma("GCC diagnostic pop")
#else
#define BIG5CNS_AVX512_CODE_BEGIN
#define BIG5CNS_AVX512_CODE_END
#endif

#define BIG5CNS_AVX512 BIG5CNS_TARGET(BIG5CNS_AVX512_FEATURES)

// The stages of a 64-byte block, each inlined into its kernel, named for
// what they find.
#define BIG5CNS_STAGE BIG5CNS_AVX512 inline __attribute__((always_inline))

// The steps, compiled for AVX-512 where an AVX-512 kernel takes them in.
BIG5CNS_TARGET_BEGIN(BIG5CNS_AVX512_FEATURES)
#include "steps.h"
BIG5CNS_TARGET_END

BIG5CNS_AVX512_CODE_BEGIN

namespace big5cns::avx512 {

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

// Entry at & 63 of a table of 64 in each 16-bit lane.
template <class Entry>
BIG5CNS_AVX512 inline __m512i look_up(const Entry (&entries)[64], __m512i at) {
    return _mm512_permutex2var_epi16(_mm512_load_si512(entries), at,
                                     _mm512_load_si512(entries + 32));
}

// The offsets of 32 indexes in 16-bit lanes, each lane from 0 to the last
// index of the table (the others give what they give), by permutes of P's
// tables: a dozen instructions, where two gathers of 16 cost more than the
// rest of a block.
template <const OffsetPermutes& P> BIG5CNS_AVX512 inline __m512i offsets32(__m512i index) {
    const __m512i bucket = _mm512_mulhi_epu16(index, _mm512_set1_epi16(P.multiplier));
    __m512i step = look_up(P.base, bucket);
    for (int r = 0; r < P.rounds; ++r) {
        const __mmask32 past = _mm512_cmpge_epu16_mask(index, look_up(P.breakpoint[r], bucket));
        step = _mm512_mask_sub_epi16(step, past, step, _mm512_set1_epi16(-1));
    }
    const __m512i offset = look_up(P.step_offset, step);
    const __m512i h = _mm512_srli_epi16(_mm512_mullo_epi16(index, _mm512_set1_epi16(P.hash)), 10);
    const __mmask32 single = _mm512_cmpeq_epi16_mask(look_up(P.singleton, h), index);
    return _mm512_mask_add_epi16(offset, single, offset, look_up(P.singleton_delta, h));
}

// The lane type of the steps (steps.h): 16-bit lanes of AVX-512, a mask a
// bit a lane.
struct Lanes512 {
    BIG5CNS_LANE_OPERATIONS(BIG5CNS_AVX512, 512, __mmask32)
    BIG5CNS_AVX512 static Mask gt(V a, V b) { return _mm512_cmpgt_epi16_mask(a, b); }
    BIG5CNS_AVX512 static V add_where(Mask m, V a, V b) {
        return _mm512_mask_add_epi16(a, m, a, b);
    }
};

// The last bit of a mask of a block's 64 bytes.
inline constexpr int BLOCK_LAST = 63;

} // namespace big5cns::avx512

BIG5CNS_AVX512_CODE_END

#endif
#endif
