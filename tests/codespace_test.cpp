// SPDX-License-Identifier: BSD-2-Clause
// The index conversions of both code spaces.
#include "codes.h"
#include "codespace.h"
#include "designators.h"

#include <gtest/gtest.h>

namespace big5cns {
namespace {

using test::big5;
using test::cns;

// Checks the arithmetic between code bytes and linear indexes, in both directions, for Big5 and
// CNS, along with the designator table and the plane and shift state conversions. Worked values
// come first, then walks over each code space that expect consecutive indexes, then inputs outside
// it. A last comparison with plain division covers every index that three CNS bytes can produce.
struct Big5IndexCase {
    const char* code;
    std::int32_t index;
};

// The index is (lead - A1) * 157 plus the trail's place, and nothing is clamped. A1FF therefore
// runs on into the next lead and shares 157 with A240, while 0000 gives -161 * 157 - 64 = -25341.
TEST(Big5Index, WorkedValues) {
    const Big5IndexCase cases[] = {
        {"A140", 0},   {"A440", 471}, {"F9FE", 13972}, {"A17E", 62},     {"A1A1", 63},
        {"A1FE", 156}, {"A240", 157}, {"A17F", 63},    {"A13F", -1},     {"A100", -64},
        {"A1FF", 157}, {"A0FF", 0},   {"FFFF", 14915}, {"0000", -25341},
    };
    for (const auto& c : cases) {
        Big5Code code = big5(c.code);
        EXPECT_EQ(big5_to_index(code[0], code[1]), c.index) << c.code;
    }
}

// Going back, each byte keeps its low eight bits: 14915 is 95 * 157, so the lead 0x100 becomes 00.
// The directions are inverse only inside the code space; A0FF has index 0, which comes back as
// A140.
TEST(Big5Index, IndexToBytesWorkedValues) {
    const Big5IndexCase cases[] = {
        {"A13F", -1},    {"FA40", 13973}, {"A040", -157},
        {"0040", 14915}, {"A140", 0},     {"F9FE", 13972},
    };
    for (const auto& c : cases) EXPECT_EQ(big5_of_index(c.index), big5(c.code)) << c.index;
}

// Relies on the walk visiting codes in index order. It covers 89 leads of 157 trails, so the count
// ends at 13973, one above the last index.
TEST(Big5Index, CodeSpaceIsNumberedWithoutGaps) {
    std::int32_t expected = 0;
    test::for_each_big5_code([&](std::uint8_t lead, std::uint8_t trail) {
        ASSERT_EQ(big5_to_index(lead, trail), expected);
        ASSERT_EQ(big5_of_index(expected), (Big5Code{lead, trail}));
        ++expected;
    });
    EXPECT_EQ(expected - 1, BIG5_INDEX_LAST);
}

// Trails below A1 have 0x40 taken off and the others 0x62, so the 34 values between the two ranges
// land on the places of A1 to C2. A17F and A1A1 both have index 63.
TEST(Big5Index, TrailsOutsideTheRangesAliasCodesInside) {
    for (int lead = 0; lead < 256; ++lead) {
        auto l = static_cast<std::uint8_t>(lead);
        for (int trail = 0x7F; trail <= 0xA0; ++trail)
            ASSERT_EQ(big5_to_index(l, static_cast<std::uint8_t>(trail)),
                      big5_to_index(l, static_cast<std::uint8_t>(trail + 0x22)));
    }
}

TEST(Big5Index, AllPairsStayWithinTheirRange) {
    // Starting from 0 is sound because A140 itself has index 0.
    std::int32_t lo = 0, hi = 0;
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail) {
            std::int32_t i =
                big5_to_index(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            lo = std::min(lo, i);
            hi = std::max(hi, i);
        }
    EXPECT_EQ(lo, -25341);
    EXPECT_EQ(hi, 14915);
}

struct CNSIndexCase {
    const char* code; // p-RRCC, or bytes for codes outside the code space
    std::int32_t index;
};

// An index is 8836 per plane, 94 per row and 1 per column: 1-4421 is 35 * 94 = 3290. These codes
// lie inside the code space, so each is also checked on the way back.
TEST(CNSIndex, WorkedValues) {
    const CNSIndexCase cases[] = {
        {"1-2121", 0}, {"1-4421", 3290}, {"1-7E7E", 8835}, {"2-2121", 8836}, {"2-7E7E", 17671},
    };
    for (const auto& c : cases) {
        CNSCode code = cns(c.code);
        EXPECT_EQ(cns_to_index(code[0], code[1], code[2]), c.index) << c.code;
        EXPECT_EQ(cns_of_index(c.index), code) << c.index;
    }
}

// Negative indexes borrow from the lowest byte that can hold them: -34 gives column 0x21 - 34 =
// -1, kept as FF, with the row unchanged, while -94 is a whole row and lowers the row byte to 20.
TEST(CNSIndex, IndexToBytesWorkedValues) {
    const CNSIndexCase cases[] = {
        {"21 21 7E", 93},  {"21 22 21", 94},  {"23 21 21", 17672}, {"21 21 20", -1},
        {"21 21 FF", -34}, {"21 20 21", -94}, {"20 21 21", -8836},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cns_of_index(c.index), test::code<3>(c.code)) << c.index;
    }
}

TEST(CNSIndex, CodeSpaceIsNumberedWithoutGaps) {
    std::int32_t expected = 0;
    test::for_each_cns_code([&](std::uint8_t plane, std::uint8_t row, std::uint8_t column) {
        ASSERT_EQ(cns_to_index(plane, row, column), expected);
        ASSERT_EQ(cns_of_index(expected), (CNSCode{plane, row, column}));
        ++expected;
    });
    EXPECT_EQ(expected - 1, CNS_INDEX_LAST);
}

// Plain truncating division, for every index any input can give: the
// conversions take shortcuts for the common indexes.
TEST(IndexConversions, AgreeWithPlainDivisionEverywhere) {
    // The bounds are the indexes of 00 00 00 and FF FF FF. Big5 byte pairs give only -25341 to
    // 14915, well inside them.
    for (std::int32_t i = -294723; i <= 1982682; ++i) {
        std::int32_t q = i / 157, r = i % 157;
        Big5Code b{low_byte(q + 0xA1), low_byte(r < 63 ? r + 0x40 : r + 0x62)};
        ASSERT_EQ(big5_of_index(i), b) << i;
        // Division truncates towards zero in every part: -95 leaves the plane at 21 and gives -1
        // for both row and column, so the bytes are 21 20 20.
        CNSCode c{low_byte(i / 8836 + 0x21), low_byte(i % 8836 / 94 + 0x21),
                  low_byte(i % 94 + 0x21)};
        ASSERT_EQ(cns_of_index(i), c) << i;
    }
}

// Building each string from pointer and size checks the stored length too, three bytes for ASCII
// and four for each plane, and does not depend on a terminating zero.
TEST(ShiftStates, DesignatorsAreIndexedByState) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(DESIGNATORS[SHIFT_ASCII].bytes),
                          DESIGNATORS[SHIFT_ASCII].size),
              "\x1B(B");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(DESIGNATORS[SHIFT_PLANE1].bytes),
                          DESIGNATORS[SHIFT_PLANE1].size),
              "\x1B$(G");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(DESIGNATORS[SHIFT_PLANE2].bytes),
                          DESIGNATORS[SHIFT_PLANE2].size),
              "\x1B$(H");
    EXPECT_EQ(shift_of_plane(0x21), SHIFT_PLANE1);
    EXPECT_EQ(shift_of_plane(0x22), SHIFT_PLANE2);
    EXPECT_EQ(shift_of_plane(0x20), SHIFT_PLANE2); // anything but plane 1's byte
    EXPECT_EQ(plane_of_shift(SHIFT_PLANE1), 0x21);
    EXPECT_EQ(plane_of_shift(SHIFT_PLANE2), 0x22);
}

} // namespace
} // namespace big5cns
