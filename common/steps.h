// SPDX-License-Identifier: BSD-2-Clause
// The steps of the mappings over lanes of 16 bits, written once for every
// instruction set: Big5 index, CNS row and column, CNS index, Big5 bytes.
// A lane type L gives V (the lanes), Mask (a choice of lanes) and set1,
// add, sub, mullo, mulhi (unsigned), srl, sll, bit_and, bit_or, gt
// (signed) and add_where (a + b in the lanes of a mask); ScalarLanes here is
// one lane in an int, and vector256.h and vector512.h give those of AVX2
// and AVX-512. Over ScalarLanes each step is checked at compile time
// against the scalar forms of codespace.h, on every value the kernels give
// it. A kernel keeps only what differs by instruction set: masks, compress
// and expand, slots and runs.
// Included by vector256.h or vector512.h alone, between the pragmas that
// compile it for their instruction set (a translation unit takes one).
#ifndef BIG5CNS_STEPS_H
#define BIG5CNS_STEPS_H

#include "codespace.h"

#include <cstdint>

namespace big5cns {

// Each step is inlined into the kernel that calls it, and so compiled with
// its instruction set.
#define BIG5CNS_STEP constexpr inline __attribute__((always_inline))

// A lane in an int, for the checks below: values stay within 16 bits on
// the steps' domains, so that the int gives what a 16-bit lane does.
struct ScalarLanes {
    using V = std::int32_t;
    using Mask = bool;
    static constexpr V set1(std::int32_t c) { return c; }
    static constexpr V add(V a, V b) { return a + b; }
    static constexpr V sub(V a, V b) { return a - b; }
    static constexpr V mullo(V a, V b) { return a * b; }
    static constexpr V mulhi(V a, V b) {
        return static_cast<V>((static_cast<std::uint32_t>(a) & 0xFFFF) *
                                  (static_cast<std::uint32_t>(b) & 0xFFFF) >>
                              16);
    }
    template <int N> static constexpr V srl(V a) { return static_cast<V>((a & 0xFFFF) >> N); }
    template <int N> static constexpr V sll(V a) { return a << N; }
    static constexpr V bit_and(V a, V b) { return a & b; }
    static constexpr V bit_or(V a, V b) { return a | b; }
    static constexpr Mask gt(V a, V b) { return a > b; }
    static constexpr V add_where(Mask m, V a, V b) { return m ? a + b : a; }
};

// The Big5 index of lead and trail bytes, each in the low byte of its lane:
// the trail's position counts from the low band, and those of the high band
// drop the gap between the bands.
template <class L> BIG5CNS_STEP typename L::V big5_index(typename L::V lead, typename L::V trail) {
    const typename L::V t = L::sub(trail, L::set1(BIG5_TRAIL_LOW_FIRST));
    const typename L::Mask high = L::gt(t, L::set1(BIG5_TRAILS_LOW - 1 + BIG5_TRAIL_GAP));
    return L::add(L::mullo(L::sub(lead, L::set1(BIG5_LEAD_FIRST)), L::set1(BIG5_TRAILS_PER_LEAD)),
                  L::add_where(high, t, L::set1(-BIG5_TRAIL_GAP)));
}

// The lead byte | trail byte << 8 of a Big5 index from 0 up: the lead
// keeps its low 8 bits, as a byte made from an index does.
template <class L> BIG5CNS_STEP typename L::V big5_bytes(typename L::V index) {
    using V = typename L::V;
    const V q =
        L::template srl<BY_157.shift - 16>(L::mulhi(index, L::set1(lane16(BY_157.multiplier))));
    const V r = L::sub(index, L::mullo(q, L::set1(BIG5_TRAILS_PER_LEAD)));
    const V trail = L::add_where(L::gt(r, L::set1(BIG5_TRAILS_LOW - 1)),
                                 L::add(r, L::set1(BIG5_TRAIL_LOW_FIRST)), L::set1(BIG5_TRAIL_GAP));
    const V lead = L::bit_and(L::add(q, L::set1(BIG5_LEAD_FIRST)), L::set1(0xFF));
    return L::bit_or(lead, L::template sll<8>(trail));
}

// The CNS index of row and column bytes, with what their plane adds.
template <class L>
BIG5CNS_STEP typename L::V cns_index(typename L::V row, typename L::V column,
                                     typename L::V plane_base) {
    return L::add(L::mullo(L::sub(row, L::set1(CNS_FIRST)), L::set1(CNS_PER_ROW)),
                  L::add(L::sub(column, L::set1(CNS_FIRST)), plane_base));
}

// The row byte | column byte << 8 of an index within a plane.
template <class L> BIG5CNS_STEP typename L::V cns_bytes(typename L::V in_plane) {
    using V = typename L::V;
    const V row =
        L::template srl<BY_94.shift - 16>(L::mulhi(in_plane, L::set1(lane16(BY_94.multiplier))));
    const V column = L::sub(in_plane, L::mullo(row, L::set1(CNS_PER_ROW)));
    return L::bit_or(L::add(row, L::set1(CNS_FIRST)),
                     L::template sll<8>(L::add(column, L::set1(CNS_FIRST))));
}

// The operations that the vector lane types spell alike, but for the width
// W (256, 512) of their intrinsics and vectors, each compiled with ATTR.
// clang-format off
#define BIG5CNS_LANE_OPERATIONS(ATTR, W, MASK)                                                     \
    using V = __m##W##i;                                                                           \
    using Mask = MASK;                                                                             \
    ATTR static V set1(std::int32_t c) { return _mm##W##_set1_epi16(static_cast<short>(c)); }      \
    ATTR static V add(V a, V b) { return _mm##W##_add_epi16(a, b); }                               \
    ATTR static V sub(V a, V b) { return _mm##W##_sub_epi16(a, b); }                               \
    ATTR static V mullo(V a, V b) { return _mm##W##_mullo_epi16(a, b); }                           \
    ATTR static V mulhi(V a, V b) { return _mm##W##_mulhi_epu16(a, b); }                           \
    template <int N> ATTR static V srl(V a) { return _mm##W##_srli_epi16(a, N); }                 \
    template <int N> ATTR static V sll(V a) { return _mm##W##_slli_epi16(a, N); }                 \
    ATTR static V bit_and(V a, V b) { return _mm##W##_and_si##W(a, b); }                           \
    ATTR static V bit_or(V a, V b) { return _mm##W##_or_si##W(a, b); }
// clang-format on

namespace steps_checked {

constexpr std::int32_t pack(std::uint8_t low, std::uint8_t high) {
    return low | high << 8;
}

// Each check takes a slice of its domain, so that a compiler's budget for
// a constant expression holds.

// The pairs of bytes with leads from lead up to below end.
constexpr bool big5_index_is_scalar(std::int32_t lead, std::int32_t end) {
    for (; lead < end; ++lead)
        for (std::int32_t trail = 0; trail <= 0xFF; ++trail)
            if (big5_index<ScalarLanes>(lead, trail) !=
                big5_to_index(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)))
                return false;
    return true;
}

// The indexes from i up to below end.
constexpr bool big5_bytes_is_scalar(std::int32_t i, std::int32_t end) {
    for (; i < end; ++i) {
        const Big5Code b = big5_of_index(i);
        if (big5_bytes<ScalarLanes>(i) != pack(b[0], b[1])) return false;
    }
    return true;
}

// The rows from row up to below end, in the plane.
constexpr bool cns_steps_are_scalar(std::int32_t plane, std::int32_t row, std::int32_t end) {
    for (; row < end; ++row)
        for (std::int32_t column = CNS_FIRST; column <= CNS_LAST; ++column) {
            const std::int32_t i = cns_index<ScalarLanes>(row, column, plane * CNS_PER_PLANE);
            if (i != cns_to_index(static_cast<std::uint8_t>(CNS_PLANE1 + plane),
                                  static_cast<std::uint8_t>(row),
                                  static_cast<std::uint8_t>(column)))
                return false;
            if (cns_bytes<ScalarLanes>(i - plane * CNS_PER_PLANE) !=
                pack(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)))
                return false;
        }
    return true;
}

// Every pair with a lead from 0x80 up, which the kernels index.
static_assert(big5_index_is_scalar(0x80, 0x88));
static_assert(big5_index_is_scalar(0x88, 0x90));
static_assert(big5_index_is_scalar(0x90, 0x98));
static_assert(big5_index_is_scalar(0x98, 0xA0));
static_assert(big5_index_is_scalar(0xA0, 0xA8));
static_assert(big5_index_is_scalar(0xA8, 0xB0));
static_assert(big5_index_is_scalar(0xB0, 0xB8));
static_assert(big5_index_is_scalar(0xB8, 0xC0));
static_assert(big5_index_is_scalar(0xC0, 0xC8));
static_assert(big5_index_is_scalar(0xC8, 0xD0));
static_assert(big5_index_is_scalar(0xD0, 0xD8));
static_assert(big5_index_is_scalar(0xD8, 0xE0));
static_assert(big5_index_is_scalar(0xE0, 0xE8));
static_assert(big5_index_is_scalar(0xE8, 0xF0));
static_assert(big5_index_is_scalar(0xF0, 0xF8));
static_assert(big5_index_is_scalar(0xF8, 0x100));

// Every index below 2^14 + 2^13, more than the offsets of either table
// reach from its code space.
static_assert(big5_bytes_is_scalar(0, 2048));
static_assert(big5_bytes_is_scalar(2048, 4096));
static_assert(big5_bytes_is_scalar(4096, 6144));
static_assert(big5_bytes_is_scalar(6144, 8192));
static_assert(big5_bytes_is_scalar(8192, 10240));
static_assert(big5_bytes_is_scalar(10240, 12288));
static_assert(big5_bytes_is_scalar(12288, 14336));
static_assert(big5_bytes_is_scalar(14336, 16384));
static_assert(big5_bytes_is_scalar(16384, 18432));
static_assert(big5_bytes_is_scalar(18432, 20480));
static_assert(big5_bytes_is_scalar(20480, 22528));
static_assert(big5_bytes_is_scalar(22528, 24576));

// Every row and column of both planes.
static_assert(cns_steps_are_scalar(0, CNS_FIRST, 0x50));
static_assert(cns_steps_are_scalar(0, 0x50, CNS_LAST + 1));
static_assert(cns_steps_are_scalar(1, CNS_FIRST, 0x50));
static_assert(cns_steps_are_scalar(1, 0x50, CNS_LAST + 1));

} // namespace steps_checked

} // namespace big5cns

#endif
