// SPDX-License-Identifier: BSD-2-Clause
#include "big5tocns.h"

namespace big5cns {

// Worked examples of the mapping: the ends of the code space, the plane
// crossing, a shared code, and pairs outside the code space.
static_assert(Big5toCNS(0xA1, 0x40) == CNSCode{0x21, 0x21, 0x21});
static_assert(Big5toCNS(0xA4, 0x40) == CNSCode{0x21, 0x44, 0x21});
static_assert(Big5toCNS(0xC7, 0x72) == CNSCode{0x21, 0x7E, 0x7E});
static_assert(Big5toCNS(0xC7, 0x73) == CNSCode{0x22, 0x21, 0x21});
static_assert(Big5toCNS(0xC9, 0x40) == CNSCode{0x22, 0x21, 0x21});
static_assert(Big5toCNS(0xC9, 0x4A) == CNSCode{0x21, 0x44, 0x42});
static_assert(Big5toCNS(0xF9, 0xFE) == CNSCode{0x22, 0x72, 0x6D});
static_assert(Big5toCNS(0x9F, 0xFE) == CNSCode{0x21, 0x20, 0xE1});
static_assert(Big5toCNS(0x80, 0x00) == CNSCode{0x21, 0xEA, 0xD6});
static_assert(Big5toCNS(std::uint8_t{0}, std::uint8_t{0}) == CNSCode{0x1F, 0xD0, 0xEA});
static_assert(Big5toCNS(0xFF, 0xFF) == CNSCode{0x22, 0x7C, 0x70});

std::uint8_t* Big5toCNS(std::uint8_t cns[3], const std::uint8_t big5[2]) {
    return index_to_cns(big5_index_to_cns_index(big5_to_index(big5[0], big5[1])), cns);
}

} // namespace big5cns
