// The vector mappings against the scalar ones: every byte pair in every
// lane of a block, and the blocks they must refuse.
#include "big5cns/big5tocns_vector.h"
#include "big5cns/cnstobig5_vector.h"
#include "big5cns/cpu.h"

#include <gtest/gtest.h>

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
            bool fits = true;
            for (int k = 0; k < 16; ++k) {
                std::int32_t i = big5_to_index(block[2 * k], block[2 * k + 1]);
                fits = fits && block[2 * k] >= 0x80 && i >= 0 && i <= BIG5_INDEX_LAST;
            }
            std::uint8_t row_column[32];
            std::uint32_t plane2 = 0;
            ASSERT_EQ(big5_to_cns_x16(block, row_column, &plane2), fits) << n;
            if (!fits) continue;
            ++converted;
            for (int k = 0; k < 16; ++k) {
                CNSCode c = big5_to_cns(block[2 * k], block[2 * k + 1]);
                ASSERT_EQ(row_column[2 * k], c[1]) << n << " lane " << k;
                ASSERT_EQ(row_column[2 * k + 1], c[2]) << n << " lane " << k;
                ASSERT_EQ((plane2 >> k) & 1, c[0] == CNS_PLANE2 ? 1u : 0u) << n << " lane " << k;
            }
        }
    }
    EXPECT_GT(converted, 10000u); // the sweep did reach the vector code
}

TEST(Vector, CNStoBig5MatchesTheScalarMappingInEveryLane) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    const std::vector<std::uint8_t> pairs = all_pairs();
    std::size_t converted = 0;
    for (std::uint8_t plane : {std::uint8_t{CNS_PLANE1}, std::uint8_t{CNS_PLANE2}}) {
        for (std::size_t shift = 0; shift < 16; ++shift) {
            for (std::size_t n = shift; n + 16 <= 65536 + shift; n += 16) {
                const std::uint8_t* block = &pairs[2 * n];
                bool fits = true;
                for (int k = 0; k < 16; ++k) {
                    std::int32_t i = cns_to_index(plane, block[2 * k], block[2 * k + 1]);
                    fits = fits && block[2 * k] != ESC && i >= 0 && i <= CNS_INDEX_LAST;
                }
                std::uint8_t big5[32];
                ASSERT_EQ(cns_to_big5_x16(plane, block, big5), fits) << n;
                if (!fits) continue;
                ++converted;
                for (int k = 0; k < 16; ++k) {
                    Big5Code b = cns_to_big5(plane, block[2 * k], block[2 * k + 1]);
                    ASSERT_EQ(big5[2 * k], b[0]) << n << " lane " << k;
                    ASSERT_EQ(big5[2 * k + 1], b[1]) << n << " lane " << k;
                }
            }
        }
    }
    EXPECT_GT(converted, 10000u);
}

} // namespace
} // namespace big5cns

#endif
