// SPDX-License-Identifier: BSD-2-Clause
// The two code spaces and their linear indexes (designators.h has the
// shift states and designators of the 7-bit CNS text stream).
//
// Index arithmetic is signed 32-bit with truncating division; a byte made
// from an index keeps the low 8 bits. Nothing here tests its input: bytes
// outside a code space go through the same arithmetic.
#ifndef BIG5CNS_CODESPACE_H
#define BIG5CNS_CODESPACE_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace big5cns {

// ASCII bytes are those up to this; a byte above it in Big5 text leads a pair.
inline constexpr int ASCII_LAST = 0x7F;

// Big5 code space: leads 0xA1..0xF9, trails 0x40..0x7E and 0xA1..0xFE.
inline constexpr int BIG5_LEAD_FIRST = 0xA1;
inline constexpr int BIG5_LEAD_LAST = 0xF9;
inline constexpr int BIG5_TRAILS_PER_LEAD = 157;
// The trail bytes in two bands: 0x40..0x7E, then 0xA1..0xFE after a gap.
inline constexpr int BIG5_TRAIL_LOW_FIRST = 0x40;
inline constexpr int BIG5_TRAILS_LOW = 63;
inline constexpr int BIG5_TRAIL_HIGH_FIRST = 0xA1;
inline constexpr int BIG5_TRAIL_GAP =
    BIG5_TRAIL_HIGH_FIRST - BIG5_TRAIL_LOW_FIRST - BIG5_TRAILS_LOW;
static_assert(BIG5_TRAIL_GAP == 0x22 && BIG5_TRAILS_LOW + 94 == BIG5_TRAILS_PER_LEAD);
inline constexpr std::int32_t BIG5_INDEX_LAST = 13972;

// CNS code space: planes 1 and 2 (plane bytes 0x21, 0x22), 94 x 94 each.
inline constexpr int CNS_PLANE1 = 0x21;
inline constexpr int CNS_PLANE2 = 0x22;
inline constexpr int CNS_FIRST = 0x21; // first row and column byte
inline constexpr int CNS_LAST = 0x7E;  // last row and column byte
inline constexpr std::int32_t CNS_PER_ROW = 94;
inline constexpr std::int32_t CNS_PER_PLANE = CNS_PER_ROW * CNS_PER_ROW;
inline constexpr std::int32_t CNS_INDEX_LAST = 2 * CNS_PER_PLANE - 1;

// Division by the trail positions of a lead (157) and by the columns of a
// row (94) as a multiply and a shift: (i * multiplier) >> shift is
// i / divisor for every i below exact_below, as checked here. The scalar
// code multiplies in 32 bits; the vector kernels take the high half of a
// 16-bit product, a shift of 16, and shift the rest (lane16 gives the
// multiplier as the kernels' set1 takes it).
struct Reciprocal {
    std::uint32_t multiplier;
    int shift;
    std::uint32_t divisor;
    std::uint32_t exact_below;
};

inline constexpr Reciprocal BY_157{53431, 23, 157, 65536}; // any 16-bit index
inline constexpr Reciprocal BY_94{44621, 22, 94, 94 * 94}; // an index within a plane

constexpr bool exact(const Reciprocal& r) {
    for (std::uint32_t i = 0; i < r.exact_below; ++i)
        if ((i * r.multiplier) >> r.shift != i / r.divisor) return false;
    return true;
}
static_assert(exact(BY_157) && exact(BY_94));
static_assert(BY_157.shift >= 16 && BY_94.shift >= 16, "the kernels shift after a high half");

constexpr short lane16(std::uint32_t multiplier) {
    return static_cast<short>(static_cast<std::uint16_t>(multiplier));
}

// The low 8 bits, two's complement for a negative value.
constexpr std::uint8_t low_byte(std::int32_t value) {
    return static_cast<std::uint8_t>(value);
}

constexpr std::int32_t big5_to_index(std::uint8_t lead, std::uint8_t trail) {
    std::int32_t t = trail < BIG5_TRAIL_HIGH_FIRST ? trail - BIG5_TRAIL_LOW_FIRST
                                                   : trail - BIG5_TRAIL_LOW_FIRST - BIG5_TRAIL_GAP;
    return (lead - BIG5_LEAD_FIRST) * BIG5_TRAILS_PER_LEAD + t;
}

constexpr std::uint8_t* index_to_big5(std::int32_t index, std::uint8_t big5[2]) {
    // The common case by multiplication, exact for these indexes.
    const std::int32_t q =
        index >= 0 && static_cast<std::uint32_t>(index) < BY_157.exact_below
            ? static_cast<std::int32_t>((static_cast<std::uint32_t>(index) * BY_157.multiplier) >>
                                        BY_157.shift)
            : index / BIG5_TRAILS_PER_LEAD;
    const std::int32_t r = index - BIG5_TRAILS_PER_LEAD * q; // sign of index
    big5[0] = low_byte(q + BIG5_LEAD_FIRST);
    // the low band, or the high band past the gap, without a branch to mispredict
    big5[1] = low_byte(r + BIG5_TRAIL_LOW_FIRST +
                       (BIG5_TRAIL_GAP & -static_cast<std::int32_t>(r >= BIG5_TRAILS_LOW)));
    return big5;
}

constexpr std::int32_t cns_to_index(std::uint8_t plane, std::uint8_t row, std::uint8_t column) {
    return (plane - CNS_PLANE1) * CNS_PER_PLANE + (row - CNS_FIRST) * CNS_PER_ROW +
           (column - CNS_FIRST);
}

constexpr std::uint8_t* index_to_cns(std::int32_t index, std::uint8_t cns[3]) {
    if (index >= 0 && index <= CNS_INDEX_LAST) {
        // The code space, by comparison and multiplication: the same bytes.
        std::int32_t plane = index >= CNS_PER_PLANE;
        auto in_plane = static_cast<std::uint32_t>(index - plane * CNS_PER_PLANE);
        auto row = static_cast<std::int32_t>((in_plane * BY_94.multiplier) >> BY_94.shift);
        cns[0] = low_byte(plane + CNS_PLANE1);
        cns[1] = low_byte(row + CNS_FIRST);
        cns[2] = low_byte(static_cast<std::int32_t>(in_plane) - row * CNS_PER_ROW + CNS_FIRST);
        return cns;
    }
    cns[0] = low_byte(index / CNS_PER_PLANE + CNS_PLANE1);
    cns[1] = low_byte(index % CNS_PER_PLANE / CNS_PER_ROW + CNS_FIRST);
    cns[2] = low_byte(index % CNS_PER_ROW + CNS_FIRST);
    return cns;
}

// Value forms of the conversions, for constant expressions and tests.
using Big5Code = std::array<std::uint8_t, 2>;
using CNSCode = std::array<std::uint8_t, 3>;

constexpr Big5Code big5_of_index(std::int32_t index) {
    Big5Code code{};
    index_to_big5(index, code.data());
    return code;
}

constexpr CNSCode cns_of_index(std::int32_t index) {
    CNSCode code{};
    index_to_cns(index, code.data());
    return code;
}

// A row of an offset table: the first index it covers, and what it adds.
struct OffsetRow {
    std::int32_t first;
    std::int32_t offset;
};

// The first of each two bits in the runs of set bits of bits, counting
// from the start of each run: the lead bytes of Big5 text among its high
// bytes, the row bytes of a plane among its data, a bit a byte. Adding the
// starts at even bits to bits carries through the runs that start there
// and clears them.
template <class Bits> constexpr Bits firsts_of_twos(Bits bits) {
    constexpr auto even = static_cast<Bits>(0x5555555555555555u);
    const Bits starts = bits & ~(bits << 1);
    const Bits even_runs = bits & ~(bits + (starts & even));
    return (even_runs & even) | (bits & ~even_runs & ~even);
}

static_assert(firsts_of_twos(0b1111u) == 0b0101u);
static_assert(firsts_of_twos(0b1110u) == 0b1010u);
static_assert(firsts_of_twos(0b1101'1011u) == 0b0100'1001u); // runs of two at 0, 3 and 6
static_assert(firsts_of_twos(0b0111'0110u) == 0b0101'0010u);
static_assert(firsts_of_twos(std::uint32_t{0xFFFFFFFEu}) == 0xAAAAAAAAu); // a run to the last bit
static_assert(firsts_of_twos(~std::uint64_t{1}) == 0xAAAAAAAAAAAAAAAAu);

// The bits of the runs that each bit of set starts and the next bit of
// reset ends, that bit left out, and of one carried into bit 0 where
// carried is 1; set and reset share no bit: the bytes of a block in the
// state of the designators that end there, from those marks. Adding set
// and the carry to the complement of reset carries through each run,
// which leaves a 0 in the sum: a bit is in a run where it is set, or where
// it is not reset and the sum holds a 0. No shift, and no carry out of the
// top bit to keep.
constexpr std::uint64_t runs_from(std::uint64_t set, std::uint64_t reset,
                                  std::uint64_t carried = 0) {
    const std::uint64_t through = ~reset;
    return (through & ~(through + set + carried)) | set;
}

static_assert(runs_from(1, 0) == ~std::uint64_t{0});
static_assert(runs_from(0, 0, 1) == ~std::uint64_t{0});
static_assert(runs_from(0, 0) == 0);
static_assert(runs_from(1, 1u << 4) == 0xFu);
static_assert(runs_from(0, 1u << 4, 1) == 0xFu);
static_assert(runs_from(0, 1, 1) == 0); // reset at bit 0 ends the carried run
static_assert(runs_from(1 | 1u << 8, 1u << 4) == ~std::uint64_t{0xF0});
static_assert(runs_from(std::uint64_t{1} << 63, 0) == std::uint64_t{1} << 63);
static_assert(runs_from(1u << 3, std::uint64_t{1} << 40) == 0xFFFFFFFFF8u);
static_assert(runs_from(1u << 3, 1u << 1 | std::uint64_t{1} << 40, 1) == 0xFFFFFFFFF9u);
static_assert(runs_from(0, 0xFFu, 1) == 0);
static_assert(runs_from(1u << 3, 1u << 5 | 1u << 9) == 0x18u);

} // namespace big5cns

#endif
