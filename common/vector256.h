// SPDX-License-Identifier: BSD-2-Clause
// AVX2 building blocks of the vector mappings. Each function is compiled
// for the AVX2 features of cpu.h alone, so that no baseline code picks up AVX2 instructions, and
// is called only where the processor has it.
#ifndef BIG5CNS_VECTOR256_H
#define BIG5CNS_VECTOR256_H

#include "codespace.h"
#include "cpu.h"

#if BIG5CNS_X86_KERNELS

#if defined(BIG5CNS_EMULATED)
#include "emulated_x86.h" // the intrinsics over SIMDe, for the tests
#else
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#define BIG5CNS_AVX2 BIG5CNS_TARGET(BIG5CNS_AVX2_FEATURES)

// The steps, compiled for AVX2 where an AVX2 kernel takes them in.
BIG5CNS_TARGET_BEGIN(BIG5CNS_AVX2_FEATURES)
#include "steps.h"
BIG5CNS_TARGET_END

namespace big5cns::avx2 {

// One bit per 16-bit lane of a compare result.
BIG5CNS_AVX2 inline std::uint32_t lane_bits(__m256i lanes) {
    auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(lanes, lanes)));
    return (m & 0xFFu) | (m >> 8 & 0xFF00u);
}

// The lane bits of two compare results in one: those of low in bits 0
// to 15, those of high in bits 16 to 31. One pack and one movemask for
// both, where lane_bits takes one of each for one.
BIG5CNS_AVX2 inline std::uint32_t lane_bits(__m256i low, __m256i high) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0b11011000);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(packed));
}

// All ones in the 16-bit lanes whose bit is set in mask.
BIG5CNS_AVX2 inline __m256i lanes_of(std::uint32_t mask) {
    const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                          8192, 16384, -32768);
    return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(static_cast<short>(mask)), bit),
                              bit);
}

// All ones in the lanes in which i < 0 or i > last.
BIG5CNS_AVX2 inline __m256i lanes_outside(__m256i i, short last) {
    return _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_setzero_si256(), i),
                           _mm256_cmpgt_epi16(i, _mm256_set1_epi16(last)));
}

// How many lanes from the first have their bit set in ok.
inline std::size_t leading(std::uint32_t ok) {
    return static_cast<std::size_t>(__builtin_ctz(~ok | 0x10000u));
}

// The bytes of text in a block of 32: all ones in byte k where bit k of
// mask is set. Its constants given, for a kernel that holds them in
// memory: spread takes byte k / 8 of a word to byte k, bit is bit k % 8 in
// byte k.
BIG5CNS_AVX2 inline __m256i bytes_of(std::uint32_t mask, __m256i spread, __m256i bit) {
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)), spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit);
}

BIG5CNS_AVX2 inline __m256i bytes_of(std::uint32_t mask) {
    return bytes_of(mask,
                    _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                     2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3),
                    _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u)));
}

// The offsets of the 8 indexes in the 16-bit lanes of at, from a flat
// array of 16-bit offsets: each read on its own into its lane.
BIG5CNS_AVX2 inline __m128i offsets8(const std::int16_t* flat, __m128i at) {
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(at));
    const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(at, 1));
    __m128i v = _mm_cvtsi32_si128(flat[low & 0xFFFF]);
    v = _mm_insert_epi16(v, flat[low >> 16 & 0xFFFF], 1);
    v = _mm_insert_epi16(v, flat[low >> 32 & 0xFFFF], 2);
    v = _mm_insert_epi16(v, flat[low >> 48], 3);
    v = _mm_insert_epi16(v, flat[high & 0xFFFF], 4);
    v = _mm_insert_epi16(v, flat[high >> 16 & 0xFFFF], 5);
    v = _mm_insert_epi16(v, flat[high >> 32 & 0xFFFF], 6);
    return _mm_insert_epi16(v, flat[high >> 48], 7);
}

// The same for 16 indexes in the 16-bit lanes of at.
BIG5CNS_AVX2 inline __m256i offsets16_by_lanes(const std::int16_t* flat, __m256i at) {
    const __m128i low = offsets8(flat, _mm256_castsi256_si128(at));
    const __m128i high = offsets8(flat, _mm256_extracti128_si256(at, 1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// A flat array of offsets that a first-level data cache of 32 KiB (as
// AMD Zen 3's) holds with room to spare.
constexpr bool fits_first_level(std::size_t bytes) {
    return bytes <= 28 * 1024;
}

// The offsets of 16 indexes (16-bit lanes, 0 <= i <= the table's last),
// from an offset table's flat array of 16-bit offsets. Where the array
// fits the first-level cache, sixteen scalar loads put in their lanes one
// by one: on Zen 3 two gathers of 8 take longer. From a larger array, as
// CNS to Big5's, the gathers measured faster in its kernel. An exact
// vector form of the rows (the permutes of 64-entry tables, built from
// 16-entry byte shuffles) costs several times either.
template <class Table> BIG5CNS_AVX2 inline __m256i offsets16(const Table& table, __m256i i) {
    if constexpr (fits_first_level(sizeof table.flat()[0] * (Table::LAST + 2))) {
        return offsets16_by_lanes(table.flat(), i);
    } else {
        // Even lanes and odd lanes each take one gather of 32 bits, whose
        // low half is the offset.
        const int* flat = reinterpret_cast<const int*>(table.flat());
        __m256i even =
            _mm256_i32gather_epi32(flat, _mm256_and_si256(i, _mm256_set1_epi32(0xFFFF)), 2);
        __m256i odd = _mm256_i32gather_epi32(flat, _mm256_srli_epi32(i, 16), 2);
        return _mm256_blend_epi16(even, _mm256_slli_epi32(odd, 16), 0xAA);
    }
}

// The lane type of the steps (steps.h): 16-bit lanes of AVX2, a mask all
// ones in its lanes.
struct Lanes256 {
    BIG5CNS_LANE_OPERATIONS(BIG5CNS_AVX2, 256, __m256i)
    BIG5CNS_AVX2 static Mask gt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    BIG5CNS_AVX2 static V add_where(Mask m, V a, V b) {
        return _mm256_add_epi16(a, _mm256_and_si256(m, b));
    }
};

// One-value vectors of 16-bit lanes, held in memory. Where a kernel holds
// more constants than there are ymm registers, GCC builds each again at
// every use from an immediate (a move and a broadcast, on the ports that
// the lookups need); read through a pointer the compiler cannot see into,
// each is a memory operand of the instruction that uses it instead.
template <std::size_t N> struct HeldRows { alignas(32) std::int16_t rows[N][16]; };

template <std::size_t N> constexpr HeldRows<N> held_rows(const std::int16_t (&values)[N]) {
    HeldRows<N> held{};
    for (std::size_t k = 0; k < N; ++k)
        for (auto& lane : held.rows[k]) lane = values[k];
    return held;
}

// Row k of rows, which the compiler may not fold back into a constant.
BIG5CNS_AVX2 inline __attribute__((always_inline)) __m256i held_row(const std::int16_t* rows,
                                                                    std::size_t k) {
    asm("" : "+r"(rows));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(rows + 16 * k));
}

// The lanes of the steps with the constants among VALUES read from ROWS,
// held_rows(VALUES), and any other built as usual. A test of each value
// written out, not a loop, so that inlined with a constant it folds away
// whatever the number of values.
template <const auto& VALUES, const auto& ROWS> struct HeldLanes256 : Lanes256 {
    BIG5CNS_AVX2 inline __attribute__((always_inline)) static V set1(std::int32_t c) {
        return pick(c, std::make_index_sequence<sizeof VALUES / sizeof VALUES[0]>{});
    }

  private:
    template <std::size_t... K>
    BIG5CNS_AVX2 inline __attribute__((always_inline)) static V pick(std::int32_t c,
                                                                     std::index_sequence<K...>) {
        V v;
        const bool held = ((VALUES[K] == c && (v = held_row(ROWS.rows[0], K), true)) || ...);
        return held ? v : Lanes256::set1(c);
    }
};

} // namespace big5cns::avx2

#endif
#endif
