// SPDX-License-Identifier: BSD-2-Clause
// The byte scans of the bulk paths: every run length up to past their
// 16-byte steps and their switch to memchr, a hit at every place or none,
// at every alignment.
#include "scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace big5cns {
namespace {

constexpr std::size_t LONGEST = 100; // past four steps of 16
constexpr std::uint8_t GUARD = 0xEE;

TEST(Scan, FindsTheFirstHitOrTheEnd) {
    for (std::size_t align = 0; align < 16; ++align) {
        for (std::size_t size = 0; size <= LONGEST; ++size) {
            for (std::size_t hit = 0; hit <= size; ++hit) { // hit == size: none
                std::vector<std::uint8_t> bytes(align + size + 16, 0x80);
                std::uint8_t* p = bytes.data() + align;
                for (std::size_t k = 0; k < size; ++k) p[k] = k == hit ? 0x80 : 'a';
                ASSERT_EQ(find_high_bit(p, p + size) - p, static_cast<long>(hit)) << size;
                // and a byte past the end that would be a hit
                for (std::size_t k = 0; k < size + 16; ++k)
                    p[k] = k == hit || k >= size ? 0x1B : 0x9B;
                ASSERT_EQ(find_byte(p, p + size, 0x1B) - p, static_cast<long>(hit)) << size;
            }
        }
    }
}

struct Copy {
    const char* name;
    const std::uint8_t* (*copy)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*&);
    std::uint8_t hit, miss;
};

const Copy COPIES[] = {
    {"copy_to_byte",
     [](const std::uint8_t* p, const std::uint8_t* end, std::uint8_t*& o) {
         return copy_to_byte(p, end, 0x1B, o);
     },
     0x1B, 0x9B},
    {"copy_to_high_bit", copy_to_high_bit, 0xA4, 0x7F},
};

TEST(Scan, CopiesUpToAHitAndWritesNoFurtherThanTheInputIsLong) {
    for (const Copy& c : COPIES) {
        for (std::size_t align = 0; align < 16; ++align) {
            for (std::size_t size = 0; size <= LONGEST; ++size) {
                for (std::size_t hit = 0; hit <= size; ++hit) {
                    std::vector<std::uint8_t> in(align + size + 16, c.hit);
                    for (std::size_t k = 0; k < size; ++k)
                        in[align + k] =
                            k == hit ? c.hit : static_cast<std::uint8_t>(c.miss - k % 26);
                    std::vector<std::uint8_t> out(align + size + 16, GUARD);
                    const std::uint8_t* p = in.data() + align;
                    std::uint8_t* o = out.data() + align;
                    const std::uint8_t* stop = c.copy(p, p + size, o);
                    ASSERT_EQ(stop - p, static_cast<long>(hit)) << c.name << " " << size;
                    ASSERT_EQ(o - (out.data() + align), static_cast<long>(hit)) << c.name;
                    ASSERT_TRUE(std::equal(p, p + hit, out.data() + align)) << c.name;
                    for (std::size_t k = align + size; k < out.size(); ++k)
                        ASSERT_EQ(out[k], GUARD) << c.name << " wrote past the room, size " << size;
                }
            }
        }
    }
}

} // namespace
} // namespace big5cns
