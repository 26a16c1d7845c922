// SPDX-License-Identifier: BSD-2-Clause
// CNS code to Big5 code, over the CNS code space and every byte triple.
#include "cnstobig5.h"
#include "codes.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace big5cns {
namespace {

using test::big5;
using test::cns;

// Checks the conversion of three CNS bytes to two Big5 bytes, from single table rows up to every
// possible input. The path under test runs from bytes to a linear CNS index, through the offset of
// the table row holding that index, to a linear Big5 index and back to bytes. Hand-written codes
// pin the row ends and the odd cases, counts over the code space show which Big5 codes are given,
// and a separately written lookup confirms each index. Most tests convert through one helper that
// also checks the returned pointer; the exhaustive loop calls the converter directly.
Big5Code convert(CNSCode in) {
    Big5Code out{};
    EXPECT_EQ(CNStoBig5(out.data(), in.data()), out.data()); // gives back its output array
    return out;
}

// Stops at the linear index, before it is cut to bytes. Results past the Big5 space therefore stay
// distinct and ordered: 2-7E7E gives 15117 here, while its bytes wrap round to 01 6D.
std::int32_t big5_index_of(const CNSCode& c) {
    return cns_index_to_big5_index(cns_to_index(c[0], c[1], c[2]));
}

struct TableRow {
    // Counts from 1, so the table entry is at row - 1.
    int row;
    const char* first_cns;
    const char* last_cns;
    const char* first_big5;
    const char* last_big5; // bytes: the last row runs past lead 0xFF
};

// Each row of the offset table, as the codes at its two ends.
const TableRow ROWS[] = {
    {1, "1-2121", "1-2135", "A140", "A154"},  {2, "1-2136", "1-2138", "A157", "A159"},
    {3, "1-2139", "1-2139", "A156", "A156"},  {4, "1-213A", "1-213A", "A155", "A155"},
    {5, "1-213B", "1-2169", "A15A", "A1AA"},  {6, "1-216A", "1-216A", "A1AC", "A1AC"},
    {7, "1-216B", "1-216B", "A1AB", "A1AB"},  {8, "1-216C", "1-2241", "A1AD", "A1E0"},
    {9, "1-2242", "1-2242", "A1E2", "A1E2"},  {10, "1-2243", "1-2243", "A1E1", "A1E1"},
    {11, "1-2244", "1-2256", "A1E3", "A1F5"}, {12, "1-2257", "1-2257", "A1F7", "A1F7"},
    {13, "1-2258", "1-2258", "A1F6", "A1F6"}, {14, "1-2259", "1-237E", "A1F8", "A2DE"},
    {15, "1-2421", "1-257E", "A2AF", "A3CD"}, {16, "1-2621", "1-437E", "C7E9", "D9E2"},
    {17, "1-4421", "1-5322", "A440", "ACFD"}, {18, "1-5323", "1-5752", "AD40", "AFCF"},
    {19, "1-5753", "1-5753", "ACFE", "ACFE"}, {20, "1-5754", "1-6B4F", "AFD0", "BBC7"},
    {21, "1-6B50", "1-6B50", "BE52", "BE52"}, {22, "1-6B51", "1-6F5B", "BBC8", "BE51"},
    {23, "1-6F5C", "1-7534", "BE53", "C1AA"}, {24, "1-7535", "1-7535", "C2CB", "C2CB"},
    {25, "1-7536", "1-7736", "C1AB", "C2CA"}, {26, "1-7737", "1-782C", "C2CC", "C360"},
    {27, "1-782D", "1-782D", "C456", "C456"}, {28, "1-782E", "1-7863", "C361", "C3B8"},
    {29, "1-7864", "1-7864", "C3BA", "C3BA"}, {30, "1-7865", "1-7865", "C3B9", "C3B9"},
    {31, "1-7866", "1-7961", "C3BB", "C455"}, {32, "1-7962", "1-7E7E", "C457", "C772"},
    {33, "2-2121", "2-212A", "C940", "C949"}, {34, "2-212B", "2-214B", "C94B", "C96B"},
    {35, "2-214C", "2-214C", "C9BE", "C9BE"}, {36, "2-214D", "2-217C", "C96C", "C9BD"},
    {37, "2-217D", "2-224C", "C9BF", "C9EC"}, {38, "2-224D", "2-224D", "CAF7", "CAF7"},
    {39, "2-224E", "2-2438", "C9ED", "CAF6"}, {40, "2-2439", "2-376E", "CAF8", "D6CB"},
    {41, "2-376F", "2-376F", "DADF", "DADF"}, {42, "2-3770", "2-387D", "D6CD", "D779"},
    {43, "2-387E", "2-3E62", "D77B", "DADE"}, {44, "2-3E63", "2-3E63", "D6CC", "D6CC"},
    {45, "2-3E64", "2-3F69", "DAE0", "DBA6"}, {46, "2-3F6A", "2-3F6A", "D77A", "D77A"},
    {47, "2-3F6B", "2-4423", "DBA7", "DDFB"}, {48, "2-4424", "2-554A", "DDFD", "E8A2"},
    {49, "2-554B", "2-554B", "EBF1", "EBF1"}, {50, "2-554C", "2-5721", "E8A3", "E975"},
    {51, "2-5722", "2-5722", "ECDE", "ECDE"}, {52, "2-5723", "2-5A27", "E976", "EB5A"},
    {53, "2-5A28", "2-5A28", "F0CB", "F0CB"}, {54, "2-5A29", "2-5B3E", "EB5B", "EBF0"},
    {55, "2-5B3F", "2-5C69", "EBF2", "ECDD"}, {56, "2-5C6A", "2-5D73", "ECDF", "EDA9"},
    {57, "2-5D74", "2-5D74", "F056", "F056"}, {58, "2-5D75", "2-6038", "EDAA", "EEEA"},
    {59, "2-6039", "2-6242", "EEEC", "F055"}, {60, "2-6243", "2-6336", "F057", "F0CA"},
    {61, "2-6337", "2-642E", "F0CC", "F162"}, {62, "2-642F", "2-642F", "EEEB", "EEEB"},
    {63, "2-6430", "2-6437", "F163", "F16A"}, {64, "2-6438", "2-6572", "F16C", "F267"},
    {65, "2-6573", "2-664C", "F269", "F2C2"}, {66, "2-664D", "2-664D", "F4B5", "F4B5"},
    {67, "2-664E", "2-6760", "F2C3", "F374"}, {68, "2-6761", "2-6761", "F16B", "F16B"},
    {69, "2-6762", "2-6933", "F375", "F465"}, {70, "2-6934", "2-6934", "F268", "F268"},
    {71, "2-6935", "2-6961", "F466", "F4B4"}, {72, "2-6962", "2-6A4A", "F4B6", "F4FC"},
    {73, "2-6A4B", "2-6A4B", "F663", "F663"}, {74, "2-6A4C", "2-6C51", "F4FD", "F662"},
    {75, "2-6C52", "2-7165", "F664", "F976"}, {76, "2-7166", "2-7166", "F9C4", "F9C4"},
    {77, "2-7167", "2-7233", "F977", "F9C3"}, {78, "2-7234", "2-7234", "F9C5", "F9C5"},
    {79, "2-7235", "2-723F", "F9C7", "F9D1"}, {80, "2-7240", "2-7240", "F9C6", "F9C6"},
    {81, "2-7241", "2-7E7E", "F9D2", "016D"},
};

// One offset serves a whole row, so checking both ends pins the offset and the row's extent. Row 1
// sends index 0 to A140 and index 20 to A154; row 2 starts at index 21 with offset 2, giving 23,
// which is A157. Were row 2 to start one index late, 1-2136 would come out as A155.
TEST(CNStoBig5, EachRowSendsItsEndsToTheirCodes) {
    // Must stop the test on a mismatch, since the loop indexes the offset table by the row numbers
    // listed here.
    ASSERT_EQ(std::size(ROWS), std::size(CNS_TO_BIG5_ROWS));
    for (const auto& r : ROWS) {
        CNSCode first = cns(r.first_cns);
        EXPECT_EQ(cns_to_index(first[0], first[1], first[2]), CNS_TO_BIG5_ROWS[r.row - 1].first)
            << "row " << r.row;
        EXPECT_EQ(convert(first), big5(r.first_big5)) << "row " << r.row;
        EXPECT_EQ(convert(cns(r.last_cns)), big5(r.last_big5)) << "row " << r.row;
    }
}

// Two neighbours with equal offsets could be merged without changing any result, so a difference
// shows that each boundary is needed. Starting a row exactly at index 8836 keeps the planes apart,
// as row 32 then ends at 1-7E7E.
TEST(CNStoBig5, NeighbouringRowsDifferAndNoRowSpansThePlanes) {
    for (std::size_t r = 1; r < std::size(CNS_TO_BIG5_ROWS); ++r)
        EXPECT_NE(CNS_TO_BIG5_ROWS[r].offset, CNS_TO_BIG5_ROWS[r - 1].offset) << r;
    EXPECT_EQ(CNS_TO_BIG5_ROWS[32].first, CNS_PER_PLANE); // row 33 starts plane 2
}

struct Worked {
    // Parsed by test::code<3>, so it must hold exactly three bytes of hex, or the parser throws.
    const char* in;  // plane, row, column
    // Compared as text with the output of test::hex, so it needs upper-case digits and one space
    // between the bytes.
    const char* out; // lead, trail
};

// Inputs outside the code space still go through the index arithmetic. 21 0A 41 has index -23 * 94
// + 32 = -2130, where the offset is 0; truncating division by 157 gives -13 and remainder -89, so
// the lead is A1 - 13 = 94 and the trail is 64 - 89 = -25, kept as E7. At the other end, 22 7C 70
// reaches Big5 index 14915 = 95 * 157, whose lead 0x100 keeps only its low byte, 00.
TEST(CNStoBig5, WorkedValues) {
    const Worked cases[] = {
        // the code space's ends and the plane boundary
        {"21 21 21", "A1 40"},
        {"22 7E 7E", "01 6D"},
        {"21 7E 7E", "C7 72"},
        {"22 21 21", "C9 40"},
        // swapped neighbours, and the five codes reordered at the start
        {"21 21 6A", "A1 AC"},
        {"21 21 6B", "A1 AB"},
        {"21 22 42", "A1 E2"},
        {"21 22 43", "A1 E1"},
        {"21 22 57", "A1 F7"},
        {"21 22 58", "A1 F6"},
        {"21 78 64", "C3 BA"},
        {"21 78 65", "C3 B9"},
        {"21 21 36", "A1 57"},
        {"21 21 37", "A1 58"},
        {"21 21 38", "A1 59"},
        {"21 21 39", "A1 56"},
        {"21 21 3A", "A1 55"},
        // two distant codes exchanged
        {"22 37 6F", "DA DF"},
        {"22 3E 62", "DA DE"},
        {"22 3E 64", "DA E0"},
        {"22 3E 63", "D6 CC"},
        {"22 37 6E", "D6 CB"},
        {"22 37 70", "D6 CD"},
        // a single code moved away from its neighbours
        {"21 57 53", "AC FE"},
        {"21 57 52", "AF CF"},
        {"21 57 54", "AF D0"},
        // rows of the same offset that are separate rows
        {"22 71 66", "F9 C4"},
        {"22 71 67", "F9 77"},
        {"22 72 33", "F9 C3"},
        {"22 72 34", "F9 C5"},
        {"22 72 35", "F9 C7"},
        {"22 72 3F", "F9 D1"},
        {"22 72 40", "F9 C6"},
        {"22 72 41", "F9 D2"},
        // past the Big5 code space
        {"22 72 6E", "FA 40"},
        {"22 7C 6F", "FF FE"},
        {"22 7C 70", "00 40"},
        // triples outside the CNS code space
        {"21 21 20", "A1 3F"},
        {"21 20 21", "A1 E2"},
        {"21 0A 41", "94 E7"},
        {"21 00 00", "8E A8"},
        {"21 21 7F", "A1 C0"},
        {"21 44 20", "D9 E2"},
        {"21 7F 21", "C9 40"},
        {"22 7F 21", "01 6E"},
        {"22 FF FF", "4F 76"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::hex(convert(test::code<3>(c.in))), c.out) << c.in;
    }
}

// Which Big5 indexes the CNS code space gives, and how often.
TEST(CNStoBig5, CodeSpaceCoversTheBig5CodesItShould) {
    // Holds an entry only for indexes that were given, so a missing key means that no CNS code
    // leads there.
    std::map<std::int32_t, int> hits;
    // Seeded with the opposite extremes so that the first index seen in each plane replaces both.
    std::int32_t plane_lo[2] = {INT32_MAX, INT32_MAX}, plane_hi[2] = {INT32_MIN, INT32_MIN};
    test::for_each_cns_code([&](std::uint8_t plane, std::uint8_t row, std::uint8_t column) {
        CNSCode c{plane, row, column};
        std::int32_t j = big5_index_of(c);
        ++hits[j];
        int p = plane - CNS_PLANE1;
        plane_lo[p] = std::min(plane_lo[p], j);
        plane_hi[p] = std::max(plane_hi[p], j);
        // Only the last row, number 80 counting from 0, may lead past F9FE. Its offset of -2554
        // takes 2-726E, index 16527, to 13973, the first index above the Big5 space.
        if (j > BIG5_INDEX_LAST) {
            ASSERT_EQ(CNS_TO_BIG5_TABLE.row_by_bisection(cns_to_index(plane, row, column)), 80u);
        }
    });
    EXPECT_EQ(plane_lo[0], 0);
    // The planes' ranges overlap: plane 1 reaches D9E2, index 8920, through row 16, while plane 2
    // already starts at C940, index 6280. This is where most of the doubled codes below come from.
    EXPECT_EQ(plane_hi[0], 8920);
    EXPECT_EQ(plane_lo[1], 6280);
    EXPECT_EQ(plane_hi[1], 15117);

    auto idx = [](const char* code) {
        Big5Code b = big5(code);
        return big5_to_index(b[0], b[1]);
    };
    int twice = 0, above = 0;
    for (const auto& [j, n] : hits) {
        EXPECT_LE(n, 2) << j;
        if (n == 2) {
            ++twice;
            // The first range is given twice within plane 1, as row 14 ends at A2DE and row 15
            // goes back to A2AF. The second is shared by row 16 and plane 2, except C94A, which
            // plane 2 skips between rows 33 and 34.
            bool expected = (j >= idx("A2AF") && j <= idx("A2DE")) ||
                            (j >= idx("C940") && j <= idx("D9E2") && j != idx("C94A"));
            EXPECT_TRUE(expected) << j;
        }
        if (j > BIG5_INDEX_LAST) ++above;
    }
    // 48 codes from A2AF to A2DE, and 2641 from C940 to D9E2 less C94A, make 48 + 2640.
    EXPECT_EQ(twice, 2688);
    EXPECT_EQ(above, 1145);

    int given = 0;
    // Walks the whole index range rather than the map, which cannot show the gaps. The gaps hold
    // 49, 84 and 1 codes, and 13973 - 134 leaves the 13839 expected below.
    for (std::int32_t j = 0; j <= BIG5_INDEX_LAST; ++j) {
        bool never = (j >= idx("A3CE") && j <= idx("A3FE")) ||
                     (j >= idx("C773") && j <= idx("C7E8")) || j == idx("DDFC");
        EXPECT_EQ(hits.count(j) == 0, never) << j;
        given += hits.count(j) ? 1 : 0;
    }
    EXPECT_EQ(given, 13839);
}

// An independent statement of the mapping: the last row whose first index
// is not above i (the first row below 0), then truncating division.
Big5Code reference(std::int32_t i) {
    std::size_t row = 0;
    for (std::size_t r = 0; r < std::size(CNS_TO_BIG5_ROWS); ++r)
        if (CNS_TO_BIG5_ROWS[r].first <= i) row = r;
    // For 1-4421, index 3290, row 17 has offset -2819, so j is 471 = 3 * 157 and the bytes are A4
    // 40. Remainders below 63 are trails 40 to 7E; the rest start at A1, hence the different
    // constant.
    std::int32_t j = i + CNS_TO_BIG5_ROWS[row].offset;
    std::int32_t q = j / 157, r = j % 157;
    return {static_cast<std::uint8_t>((q + 0xA1) & 0xFF),
            static_cast<std::uint8_t>((r < 63 ? r + 0x40 : r + 0x62) & 0xFF)};
}

TEST(CNStoBig5, EveryTripleFollowsItsIndex) {
    std::vector<Big5Code> by_index(CNS_INDEX_LAST + 1);
    // One result per index, taken from the code inside the code space that has that index. Other
    // triples with the same index must match it: 21 21 7F and 21 22 21 both have index 94 and give
    // A1 C0.
    for (std::int32_t i = 0; i <= CNS_INDEX_LAST; ++i) by_index[i] = convert(cns_of_index(i));
    for (int plane = 0; plane < 256; ++plane) {
        for (int row = 0; row < 256; ++row) {
            for (int column = 0; column < 256; ++column) {
                CNSCode c{static_cast<std::uint8_t>(plane), static_cast<std::uint8_t>(row),
                          static_cast<std::uint8_t>(column)};
                std::int32_t i = cns_to_index(c[0], c[1], c[2]);
                Big5Code got{};
                CNStoBig5(got.data(), c.data());
                // Guards the vector access as well as choosing the rule, since triples give
                // indexes from -294723 to 1982682.
                if (i >= 0 && i <= CNS_INDEX_LAST) {
                    ASSERT_EQ(got, by_index[i]) << plane << " " << row << " " << column;
                } else {
                    // Below 0 the first row's offset holds, above the last the last row's.
                    std::int32_t j = i + (i < 0 ? 0 : -2554);
                    ASSERT_EQ(got, big5_of_index(j)) << plane << " " << row << " " << column;
                }
            }
        }
    }
    // Without this the in-range checks above would only compare the converter with itself.
    for (std::int32_t i = 0; i <= CNS_INDEX_LAST; ++i) ASSERT_EQ(by_index[i], reference(i)) << i;
}

// The extremes come from all bytes 00 and all bytes FF: -33 * (8836 + 94 + 1) and 222 * (8836 + 94
// + 1). Other tests use these numbers as loop bounds, so a change to the index formula must be
// carried over to them.
TEST(CNStoBig5, IndexRangesOfAllTriples) {
    EXPECT_EQ(cns_to_index(0, 0, 0), -294723);
    EXPECT_EQ(cns_to_index(0xFF, 0xFF, 0xFF), 1982682);
    EXPECT_EQ(cns_index_to_big5_index(1982682), 1980128);
    EXPECT_EQ(cns_to_index(0x21, 0, 0), -3135);
    EXPECT_EQ(cns_to_index(0x22, 0xFF, 0xFF), 29926);
}

// The two ways of finding a row must agree outside the code space too. The ten extra indexes at
// each end lie beyond what three bytes can give.
TEST(CNStoBig5, LookupAgreesWithBisectionEverywhere) {
    for (std::int32_t i = -294723 - 10; i <= 1982682 + 10; ++i)
        ASSERT_EQ(CNS_TO_BIG5_TABLE.offset(i),
                  CNS_TO_BIG5_TABLE.offset_of_row(CNS_TO_BIG5_TABLE.row_by_bisection(i)))
            << i;
}

} // namespace
} // namespace big5cns
