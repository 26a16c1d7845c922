// The vector mappings against the scalar ones: every byte pair in every
// lane of a block, and where in a block they must stop.
#include "big5cns/big5tocns_vector.h"
#include "big5cns/cnstobig5_vector.h"
#include "big5cns/cpu.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#if defined(BIG5CNS_HAVE_VECTOR_CODE)

namespace big5cns {
namespace {

// All 65,536 byte pairs, first byte major; block b at shift s starts with
// pair s + 16 b, so over the 16 shifts each pair meets each lane.
std::vector<std::uint8_t> all_pairs() {
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 65536 + 16; ++n) {
        bytes.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    return bytes;
}

TEST(Vector, Big5toCNSMatchesTheScalarMappingInEveryLane) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    const std::vector<std::uint8_t> pairs = all_pairs();
    std::size_t converted = 0;
    for (std::size_t shift = 0; shift < 16; ++shift) {
        for (std::size_t n = shift; n + 16 <= 65536 + shift; n += 16) {
            const std::uint8_t* block = &pairs[2 * n];
            std::size_t fit = 0; // leading codes the vector mapping takes
            while (fit < 16) {
                std::int32_t i = big5_to_index(block[2 * fit], block[2 * fit + 1]);
                if (block[2 * fit] < 0x80 || i < 0 || i > BIG5_INDEX_LAST) break;
                ++fit;
            }
            std::uint8_t row_column[32];
            std::uint32_t plane2 = 0;
            ASSERT_EQ(big5_to_cns_x16(block, row_column, &plane2), fit) << n;
            converted += fit;
            for (std::size_t k = 0; k < fit; ++k) {
                CNSCode c = big5_to_cns(block[2 * k], block[2 * k + 1]);
                ASSERT_EQ(row_column[2 * k], c[1]) << n << " lane " << k;
                ASSERT_EQ(row_column[2 * k + 1], c[2]) << n << " lane " << k;
                ASSERT_EQ((plane2 >> k) & 1, c[0] == CNS_PLANE2 ? 1u : 0u) << n << " lane " << k;
            }
        }
    }
    EXPECT_GT(converted, 100000u); // the sweep did reach the vector code
}

TEST(Vector, CNStoBig5MatchesTheScalarMappingInEveryLane) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    const std::vector<std::uint8_t> pairs = all_pairs();
    std::size_t converted = 0;
    for (std::uint8_t plane : {std::uint8_t{CNS_PLANE1}, std::uint8_t{CNS_PLANE2}}) {
        for (std::size_t shift = 0; shift < 16; ++shift) {
            for (std::size_t n = shift; n + 16 <= 65536 + shift; n += 16) {
                const std::uint8_t* block = &pairs[2 * n];
                std::size_t fit = 0;
                while (fit < 16) {
                    std::int32_t i = cns_to_index(plane, block[2 * fit], block[2 * fit + 1]);
                    if (i < 0 || i > CNS_INDEX_LAST) break;
                    ++fit;
                }
                for (int k = 0; k < 16; ++k)
                    if (block[2 * k] == ESC) fit = 0; // an escape anywhere: none
                std::uint8_t big5[32];
                ASSERT_EQ(cns_to_big5_x16(plane, block, big5), fit) << n;
                converted += fit;
                for (std::size_t k = 0; k < fit; ++k) {
                    Big5Code b = cns_to_big5(plane, block[2 * k], block[2 * k + 1]);
                    ASSERT_EQ(big5[2 * k], b[0]) << n << " lane " << k;
                    ASSERT_EQ(big5[2 * k + 1], b[1]) << n << " lane " << k;
                }
            }
        }
    }
    EXPECT_GT(converted, 100000u);
}

// Windows of pairs and plane designators, with now and then what a window
// must stop before: another escape, a pair outside the code space.
TEST(Vector, CNSWindowMatchesAWalkOfItsUnits) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::size_t converted = 0;
    for (int round = 0; round < 300000; ++round) {
        std::vector<std::uint8_t> in;
        const int rare = pick(4); // how often the rare units come
        while (in.size() < 64) {
            int kind = pick(100);
            if (kind < 30) {
                in.insert(in.end(),
                          {ESC, '$', '(', static_cast<std::uint8_t>(pick(2) ? 'G' : 'H')});
            } else if (kind < 30 + rare) {
                const char* other[] = {"\x1B(B", "\x1B$)G", "\x1B$(I", "\x1BX"};
                const char* e = other[pick(4)];
                in.insert(in.end(), e, e + std::char_traits<char>::length(e));
            } else if (kind < 30 + 2 * rare) {
                in.push_back(static_cast<std::uint8_t>(pick(256)));
                in.push_back(static_cast<std::uint8_t>(pick(256)));
            } else {
                in.push_back(static_cast<std::uint8_t>(0x21 + pick(94)));
                in.push_back(static_cast<std::uint8_t>(pick(8) ? 0x21 + pick(94) : ESC));
            }
        }
        const std::uint8_t plane = pick(2) ? CNS_PLANE1 : CNS_PLANE2;

        // The walk: units that start in the first 32 bytes, up to the
        // first of another kind.
        std::uint8_t current = plane;
        std::vector<std::uint8_t> out;
        std::size_t k = 0;
        while (k < 32) {
            if (in[k] == ESC) {
                if (in[k + 1] != '$' || in[k + 2] != '(' || (in[k + 3] != 'G' && in[k + 3] != 'H'))
                    break;
                current = in[k + 3] == 'G' ? CNS_PLANE1 : CNS_PLANE2;
                k += 4;
            } else {
                std::int32_t i = cns_to_index(current, in[k], in[k + 1]);
                if (i < 0 || i > CNS_INDEX_LAST) break;
                Big5Code b = cns_to_big5(current, in[k], in[k + 1]);
                out.insert(out.end(), b.begin(), b.end());
                k += 2;
            }
        }
        const bool fits = k > 0;
        std::uint8_t big5[32];
        CNSWindow window{};
        ASSERT_EQ(cns_window_x16(plane, in.data(), big5, &window), fits) << round;
        if (!fits) continue;
        ++converted;
        ASSERT_EQ(window.consumed, k) << round;
        ASSERT_EQ(window.produced, out.size()) << round;
        ASSERT_EQ(window.plane, current) << round;
        ASSERT_TRUE(std::equal(out.begin(), out.end(), big5)) << round;
    }
    EXPECT_GT(converted, 50000u);
}

} // namespace
} // namespace big5cns

#endif
