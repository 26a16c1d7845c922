// SPDX-License-Identifier: BSD-2-Clause
// Big5 to CNS and back: every code of the Big5 code space returns, but the
// 135 that share their CNS code with another.
#include "big5tocns.h"
#include "cnstobig5.h"
#include "codes.h"

#include <gtest/gtest.h>

#include <map>

namespace big5cns {
namespace {

using test::big5;

Big5Code round_trip(Big5Code in) {
    std::uint8_t cns[3];
    Big5Code out{};
    CNStoBig5(out.data(), Big5toCNS(cns, in.data()));
    return out;
}

TEST(RoundTrip, AllButTheSharedCodesComeBack) {
    // The shared codes: Big5 runs and the runs they come back as.
    struct Moved {
        const char* from;
        int count;
        const char* to;
    };
    const Moved moved[] = {
        {"A3CE", 49, "C7E9"}, // 1-2621 to 1-2651
        {"C773", 10, "C940"}, // 2-2121 to 2-212A
        {"C77D", 33, "C94B"}, // 2-212B to 2-214B
        {"C7C0", 1, "C9BE"},  // 2-214C
        {"C7C1", 40, "C96C"}, // 2-214D to 2-2174
        {"C94A", 1, "A461"},  // 1-4442
        {"DDFC", 1, "DCD1"},  // 2-4176
    };
    std::map<std::int32_t, std::int32_t> expected; // Big5 index -> index it comes back as
    for (const auto& m : moved) {
        Big5Code from = big5(m.from), to = big5(m.to);
        for (int k = 0; k < m.count; ++k)
            expected[big5_to_index(from[0], from[1]) + k] = big5_to_index(to[0], to[1]) + k;
    }
    ASSERT_EQ(expected.size(), 135u);

    int changed = 0;
    test::for_each_big5_code([&](std::uint8_t lead, std::uint8_t trail) {
        std::int32_t i = big5_to_index(lead, trail);
        Big5Code back = round_trip({lead, trail});
        auto it = expected.find(i);
        ASSERT_EQ(back, big5_of_index(it == expected.end() ? i : it->second)) << i;
        changed += back != Big5Code{lead, trail};
    });
    EXPECT_EQ(changed, 135);
}

} // namespace
} // namespace big5cns
