// SPDX-License-Identifier: BSD-2-Clause
// Big5 code to CNS code, over every byte pair.
#include "big5tocns.h"
#include "codes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace big5cns {
namespace {

using test::big5;
using test::cns;

// Runs one conversion and hands back its three bytes. EXPECT does not stop on failure, so the
// bytes are still returned and the caller's own comparison runs and reports too.
CNSCode convert(Big5Code in) {
    CNSCode out{};
    EXPECT_EQ(Big5toCNS(out.data(), in.data()), out.data()); // gives back its output array
    return out;
}

// Overload for codes written as text. The string literals in ROWS reach it through an implicit
// std::string, and the text is parsed before the byte overload above does the conversion.
CNSCode convert(const std::string& code) {
    return convert(big5(code));
}

// True when the plane byte is one of the two planes and both remaining bytes lie in the inclusive
// range CNS_FIRST to CNS_LAST. Results for negative indexes can fail this, such as 21 21 20.
bool in_cns_code_space(const CNSCode& c) {
    return (c[0] == CNS_PLANE1 || c[0] == CNS_PLANE2) && c[1] >= CNS_FIRST && c[1] <= CNS_LAST &&
           c[2] >= CNS_FIRST && c[2] <= CNS_LAST;
}

// A run of consecutive Big5 codes that shares one offset from Big5 index to CNS index. Both ends
// are inclusive, and a single-code row repeats its code. The digit before the dash is the plane:
// 2-726D is the bytes 22 72 6D.
struct TableRow {
    // Counts from 1, so the matching entry of BIG5_TO_CNS_ROWS is at row - 1.
    int row;
    const char* first_big5;
    const char* last_big5;
    const char* first_cns;
    const char* last_cns;
};

// Each row of the offset table, as the codes at its two ends.
const TableRow ROWS[] = {
    {1, "A140", "A154", "1-2121", "1-2135"},  {2, "A155", "A155", "1-213A", "1-213A"},
    {3, "A156", "A156", "1-2139", "1-2139"},  {4, "A157", "A159", "1-2136", "1-2138"},
    {5, "A15A", "A1AA", "1-213B", "1-2169"},  {6, "A1AB", "A1AB", "1-216B", "1-216B"},
    {7, "A1AC", "A1AC", "1-216A", "1-216A"},  {8, "A1AD", "A1E0", "1-216C", "1-2241"},
    {9, "A1E1", "A1E1", "1-2243", "1-2243"},  {10, "A1E2", "A1E2", "1-2242", "1-2242"},
    {11, "A1E3", "A1F5", "1-2244", "1-2256"}, {12, "A1F6", "A1F6", "1-2258", "1-2258"},
    {13, "A1F7", "A1F7", "1-2257", "1-2257"}, {14, "A1F8", "A2AE", "1-2259", "1-234E"},
    {15, "A2AF", "A3FE", "1-2421", "1-2651"}, {16, "A440", "ACFD", "1-4421", "1-5322"},
    {17, "ACFE", "ACFE", "1-5753", "1-5753"}, {18, "AD40", "AFCF", "1-5323", "1-5752"},
    {19, "AFD0", "BBC7", "1-5754", "1-6B4F"}, {20, "BBC8", "BE51", "1-6B51", "1-6F5B"},
    {21, "BE52", "BE52", "1-6B50", "1-6B50"}, {22, "BE53", "C1AA", "1-6F5C", "1-7534"},
    {23, "C1AB", "C2CA", "1-7536", "1-7736"}, {24, "C2CB", "C2CB", "1-7535", "1-7535"},
    {25, "C2CC", "C360", "1-7737", "1-782C"}, {26, "C361", "C3B8", "1-782E", "1-7863"},
    {27, "C3B9", "C3B9", "1-7865", "1-7865"}, {28, "C3BA", "C3BA", "1-7864", "1-7864"},
    {29, "C3BB", "C455", "1-7866", "1-7961"}, {30, "C456", "C456", "1-782D", "1-782D"},
    {31, "C457", "C7E8", "1-7962", "2-2174"}, {32, "C7E9", "C8FE", "1-2621", "1-2775"},
    {33, "C940", "C949", "2-2121", "2-212A"}, {34, "C94A", "C94A", "1-4442", "1-4442"},
    {35, "C94B", "C96B", "2-212B", "2-214B"}, {36, "C96C", "C9BD", "2-214D", "2-217C"},
    {37, "C9BE", "C9BE", "2-214C", "2-214C"}, {38, "C9BF", "C9EC", "2-217D", "2-224C"},
    {39, "C9ED", "CAF6", "2-224E", "2-2438"}, {40, "CAF7", "CAF7", "2-224D", "2-224D"},
    {41, "CAF8", "D6CB", "2-2439", "2-376E"}, {42, "D6CC", "D6CC", "2-3E63", "2-3E63"},
    {43, "D6CD", "D779", "2-3770", "2-387D"}, {44, "D77A", "D77A", "2-3F6A", "2-3F6A"},
    {45, "D77B", "DADE", "2-387E", "2-3E62"}, {46, "DADF", "DADF", "2-376F", "2-376F"},
    {47, "DAE0", "DBA6", "2-3E64", "2-3F69"}, {48, "DBA7", "DDFB", "2-3F6B", "2-4423"},
    {49, "DDFC", "DDFC", "2-4176", "2-4176"}, {50, "DDFD", "E8A2", "2-4424", "2-554A"},
    {51, "E8A3", "E975", "2-554C", "2-5721"}, {52, "E976", "EB5A", "2-5723", "2-5A27"},
    {53, "EB5B", "EBF0", "2-5A29", "2-5B3E"}, {54, "EBF1", "EBF1", "2-554B", "2-554B"},
    {55, "EBF2", "ECDD", "2-5B3F", "2-5C69"}, {56, "ECDE", "ECDE", "2-5722", "2-5722"},
    {57, "ECDF", "EDA9", "2-5C6A", "2-5D73"}, {58, "EDAA", "EEEA", "2-5D75", "2-6038"},
    {59, "EEEB", "EEEB", "2-642F", "2-642F"}, {60, "EEEC", "F055", "2-6039", "2-6242"},
    {61, "F056", "F056", "2-5D74", "2-5D74"}, {62, "F057", "F0CA", "2-6243", "2-6336"},
    {63, "F0CB", "F0CB", "2-5A28", "2-5A28"}, {64, "F0CC", "F162", "2-6337", "2-642E"},
    {65, "F163", "F16A", "2-6430", "2-6437"}, {66, "F16B", "F16B", "2-6761", "2-6761"},
    {67, "F16C", "F267", "2-6438", "2-6572"}, {68, "F268", "F268", "2-6934", "2-6934"},
    {69, "F269", "F2C2", "2-6573", "2-664C"}, {70, "F2C3", "F374", "2-664E", "2-6760"},
    {71, "F375", "F465", "2-6762", "2-6933"}, {72, "F466", "F4B4", "2-6935", "2-6961"},
    {73, "F4B5", "F4B5", "2-664D", "2-664D"}, {74, "F4B6", "F4FC", "2-6962", "2-6A4A"},
    {75, "F4FD", "F662", "2-6A4C", "2-6C51"}, {76, "F663", "F663", "2-6A4B", "2-6A4B"},
    {77, "F664", "F976", "2-6C52", "2-7165"}, {78, "F977", "F9C3", "2-7167", "2-7233"},
    {79, "F9C4", "F9C4", "2-7166", "2-7166"}, {80, "F9C5", "F9C5", "2-7234", "2-7234"},
    {81, "F9C6", "F9C6", "2-7240", "2-7240"}, {82, "F9C7", "F9D1", "2-7235", "2-723F"},
    {83, "F9D2", "F9FE", "2-7241", "2-726D"},
};

// Checking both ends pins the offset of a row. Row 15 starts at A2AF, index 157 + 77 = 234, and
// 1-2421 is CNS index 3 * 94 = 282, so the offset is 48. Its end A3FE is index 470, and 470 + 48 =
// 518 is 1-2651.
TEST(Big5toCNS, EachRowSendsItsEndsToTheirCodes) {
    // Must be fatal: with tables of different lengths, r.row - 1 below could index past the end of
    // BIG5_TO_CNS_ROWS.
    ASSERT_EQ(std::size(ROWS), std::size(BIG5_TO_CNS_ROWS));
    for (const auto& r : ROWS) {
        Big5Code first = big5(r.first_big5);
        EXPECT_EQ(big5_to_index(first[0], first[1]), BIG5_TO_CNS_ROWS[r.row - 1].first)
            << "row " << r.row;
        EXPECT_EQ(convert(r.first_big5), cns(r.first_cns)) << "row " << r.row;
        EXPECT_EQ(convert(r.last_big5), cns(r.last_cns)) << "row " << r.row;
    }
}

// Here the codes are spaced hex bytes, so the plane is written as its byte, 21 or 22, and not as
// the 1 or 2 used in ROWS.
struct Worked {
    const char* in;  // lead, trail
    const char* out; // plane, row, column
};

// Fixed answers, independent of the index helpers the later tests rely on. A negative index still
// yields bytes: A1 00 has index -64, row 1 adds 0, and the column is 0x21 - 64 = -31, stored as
// E1. Above the space, F9 FF is index 13973, and 13973 + 2554 = 16527 gives 22 72 6E.
TEST(Big5toCNS, WorkedValues) {
    const Worked cases[] = {
        // ends of the code space, and single-index rows between neighbours
        {"A1 40", "21 21 21"},
        {"F9 FE", "22 72 6D"},
        {"AC FE", "21 57 53"},
        {"AC FD", "21 53 22"},
        {"AD 40", "21 53 23"},
        {"C9 4A", "21 44 42"},
        {"A4 61", "21 44 42"},
        {"DD FC", "22 41 76"},
        {"DC D1", "22 41 76"},
        {"DD FB", "22 44 23"},
        {"DD FD", "22 44 24"},
        {"F9 C4", "22 71 66"},
        {"F9 C5", "22 72 34"},
        {"F9 C6", "22 72 40"},
        {"F9 C7", "22 72 35"},
        {"F9 D1", "22 72 3F"},
        {"F9 D2", "22 72 41"},
        // crossing between the planes
        {"C7 72", "21 7E 7E"},
        {"C7 73", "22 21 21"},
        {"C7 E8", "22 21 74"},
        {"C7 E9", "21 26 21"},
        {"A3 CE", "21 26 21"},
        {"C8 FE", "21 27 75"},
        {"C9 40", "22 21 21"},
        // reordered codes at the start, and the step at row 15
        {"A1 55", "21 21 3A"},
        {"A1 56", "21 21 39"},
        {"A1 57", "21 21 36"},
        {"A1 AB", "21 21 6B"},
        {"A1 AC", "21 21 6A"},
        {"A1 E1", "21 22 43"},
        {"A1 E2", "21 22 42"},
        {"A1 F6", "21 22 58"},
        {"A1 F7", "21 22 57"},
        {"A2 AE", "21 23 4E"},
        {"A2 AF", "21 24 21"},
        // pairs outside the code space that share an index with a code in it
        {"A4 7F", "21 44 60"},
        {"A4 A1", "21 44 60"},
        {"A4 A0", "21 45 23"},
        {"A4 C2", "21 45 23"},
        {"A4 FF", "21 45 60"},
        {"A5 40", "21 45 60"},
        {"A4 3F", "21 26 51"},
        {"A3 FE", "21 26 51"},
        {"FA 00", "22 72 2F"},
        {"F9 BF", "22 72 2F"},
        {"FA 3F", "22 72 6D"},
        {"A0 FF", "21 21 21"},
        // indexes above the code space, and negative ones
        {"F9 FF", "22 72 6E"},
        {"FA 40", "22 72 6E"},
        {"FF FF", "22 7C 70"},
        {"A1 3F", "21 21 20"},
        {"A1 3A", "21 21 1B"},
        {"A1 00", "21 21 E1"},
        {"9F FE", "21 20 E1"},
        {"8E A1", "21 02 1B"},
        {"80 40", "21 EA 16"},
        {"80 00", "21 EA D6"},
        {"69 00", "20 21 0D"},
        {"00 00", "1F D0 EA"},
    };
    for (const auto& c : cases) {
        // The comparison is between strings, so an expected value needs upper-case digits and
        // single spaces.
        EXPECT_EQ(test::hex(convert(test::code<2>(c.in))), c.out) << c.in;
    }
}

// The code space maps onto 13,838 CNS codes: every code from 1-2121 to
// 2-726D but two runs, and 135 of them twice.
TEST(Big5toCNS, CodeSpaceCoversTheCNSCodesItShould) {
    std::map<std::int32_t, std::vector<std::int32_t>> sources; // CNS index -> Big5 indexes
    test::for_each_big5_code([&](std::uint8_t lead, std::uint8_t trail) {
        CNSCode c = convert(Big5Code{lead, trail});
        // A failed ASSERT returns from this lambda call alone: the pair is not recorded and the
        // sweep goes on. Codes outside the CNS range therefore never reach the index calculation
        // below.
        ASSERT_TRUE(in_cns_code_space(c)) << std::hex << lead << trail;
        sources[cns_to_index(c[0], c[1], c[2])].push_back(big5_to_index(lead, trail));
    });
    // The 89 leads with 157 trails give 13973 Big5 codes. Taking off the 135 that land on an
    // already used CNS code leaves 13838.
    EXPECT_EQ(sources.size(), 13838u);

    // Turns a written code into its position counted from 1-2121. For 2-726D that is 8836 + 81 *
    // 94 + 76 = 16526.
    auto idx = [](const char* code) {
        CNSCode c = cns(code);
        return cns_to_index(c[0], c[1], c[2]);
    };
    for (std::int32_t i = 0; i <= idx("2-726D"); ++i) {
        // Both gaps are inclusive. They hold 48 and 2641 codes, and 16527 - 48 - 2641 = 13838,
        // which agrees with the size checked above.
        bool missing = (i >= idx("1-234F") && i <= idx("1-237E")) ||
                       (i >= idx("1-2776") && i <= idx("1-437E"));
        EXPECT_EQ(sources.count(i) == 0, missing) << i;
    }
    // The loop stops at 2-726D, so this is what rules out a code beyond it. The map is ordered,
    // which makes its last key the highest index reached.
    EXPECT_EQ(sources.rbegin()->first, idx("2-726D"));

    // The shared codes: the CNS run, and where each of its two sources starts.
    struct Shared {
        const char* first_cns;
        int count;
        const char* first_source;
        const char* second_source;
    };
    const Shared shared[] = {
        {"1-2621", 49, "A3CE", "C7E9"}, {"1-4442", 1, "A461", "C94A"},
        {"2-2121", 10, "C773", "C940"}, {"2-212B", 33, "C77D", "C94B"},
        {"2-214C", 1, "C7C0", "C9BE"},  {"2-214D", 40, "C7C1", "C96C"},
        {"2-4176", 1, "DCD1", "DDFC"},
    };
    std::set<std::int32_t> expected_shared;
    for (const auto& s : shared) {
        Big5Code a = big5(s.first_source), b = big5(s.second_source);
        for (int k = 0; k < s.count; ++k) {
            // Steps run over indexes, not bytes, so a run may cross the gap between trails 7E and
            // A1. From C77D, k = 1 is C77E and k = 2 is C7A1.
            std::int32_t c = idx(s.first_cns) + k;
            expected_shared.insert(c);
            std::vector<std::int32_t> want = {big5_to_index(a[0], a[1]) + k,
                                              big5_to_index(b[0], b[1]) + k};
            // Vector equality depends on order, so first_source must be the one the sweep meets
            // first. Indexing with [] would add an empty entry for an absent code, so the size and
            // gap checks have to come before this loop.
            EXPECT_EQ(sources[c], want) << s.first_cns << " + " << k;
        }
    }
    std::set<std::int32_t> actual_shared;
    for (const auto& [c, from] : sources) {
        EXPECT_LE(from.size(), 2u);
        if (from.size() == 2) actual_shared.insert(c);
    }
    EXPECT_EQ(actual_shared.size(), 135u);
    // The count alone would accept 135 wrong codes. Comparing the sets also shows that no code
    // outside the listed runs has two sources.
    EXPECT_EQ(actual_shared, expected_shared);
}

// Outside the code space only the index counts: a pair whose index is one
// of the code space's gives that code's bytes; the rest follow the first or
// the last row.
TEST(Big5toCNS, EveryPairFollowsItsIndex) {
    // The counters are int because an 8-bit counter would wrap from 255 to 0 and the loop would
    // not end.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            Big5Code pair{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            std::int32_t i = big5_to_index(pair[0], pair[1]);
            CNSCode got = convert(pair);
            // For these leads no trail can leave the code space: the extremes are A2 00 at index
            // 157 - 64 = 93 and F8 FF at 87 * 157 + 157 = 13816, against a last index of 13972.
            if (lead >= 0xA2 && lead <= 0xF8) {
                ASSERT_TRUE(i >= 0 && i <= BIG5_INDEX_LAST);
            }
            // The lowest index from lead 80 is -5245, at trail 00. That is less than one plane of
            // 8836 below zero, so the plane byte stays 0x21.
            if (lead >= 0x80) {
                ASSERT_TRUE(got[0] == CNS_PLANE1 || got[0] == CNS_PLANE2);
            }
            if (i >= 0 && i <= BIG5_INDEX_LAST) {
                // big5_of_index gives the regular code for the index, so an irregular pair is
                // compared with its twin: A4 7F with A4 A1, both at index 534.
                ASSERT_EQ(got, convert(big5_of_index(i))) << lead << " " << trail;
            } else if (i < 0) {
                ASSERT_EQ(got, cns_of_index(i)) << lead << " " << trail;
                // Division truncates toward zero, so -8835 / 8836 is 0 and the plane byte drops to
                // 0x20 only at -8836, then to 0x1F at -17672.
                int plane = i >= -8835 ? 0x21 : i >= -17671 ? 0x20 : 0x1F;
                ASSERT_EQ(got[0], plane);
                // Remainders run from 0 down to -93, so a byte is 0x21 or less, or has wrapped to
                // 0xC4 (33 - 93 = -60) or above.
                for (int k = 1; k <= 2; ++k) ASSERT_TRUE(got[k] <= 0x21 || got[k] >= 0xC4);
            } else {
                // 2554 is the offset of row 83: F9D2 is index 13928 and 2-7241 is 16482. The
                // highest pair, FF FF, reaches 14915 + 2554 = 17469, still below the 17672 at
                // which plane 2 ends.
                ASSERT_EQ(got, cns_of_index(i + 2554)) << lead << " " << trail;
                ASSERT_TRUE(in_cns_code_space(got));
                std::int32_t e = cns_to_index(got[0], got[1], got[2]);
                ASSERT_TRUE(e >= cns_to_index(0x22, 0x72, 0x6E) &&
                            e <= cns_to_index(0x22, 0x7C, 0x70));
            }
        }
    }
}

// Trails below 40 borrow from the previous lead and FF spills into the next. So A0 FF is index 0,
// FA 3F is 13972, and F9 FF is 13973, one too far.
TEST(Big5toCNS, PairsOnlyHitTheirLeadsIndexesAtTheEdges) {
    // Leads A1, F9, FA and A0: which trails land in the code space.
    auto lands = [](int lead, int trail) {
        std::int32_t i =
            big5_to_index(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
        return i >= 0 && i <= BIG5_INDEX_LAST;
    };
    for (int t = 0; t < 256; ++t) {
        EXPECT_EQ(lands(0xA1, t), t >= 0x40) << t;
        EXPECT_EQ(lands(0xF9, t), t != 0xFF) << t;
        EXPECT_EQ(lands(0xFA, t), t < 0x40) << t;
        EXPECT_EQ(lands(0xA0, t), t == 0xFF) << t;
    }
}

TEST(Big5toCNS, LookupAgreesWithBisectionEverywhere) {
    // -25341 and 14915 are the indexes of 00 00 and FF FF, the extremes over two bytes. Ten more
    // on either side also exercise values no pair can produce.
    for (std::int32_t i = -25341 - 10; i <= 14915 + 10; ++i)
        ASSERT_EQ(BIG5_TO_CNS_TABLE.offset(i),
                  BIG5_TO_CNS_TABLE.offset_of_row(BIG5_TO_CNS_TABLE.row_by_bisection(i)))
            << i;
}

} // namespace
} // namespace big5cns
