// SPDX-License-Identifier: BSD-2-Clause
#include "cnstobig5.h"

namespace big5cns {

// Worked examples of the mapping: the ends of the code space, the plane
// boundary, and triples outside the code space.
static_assert(CNStoBig5(0x21, 0x21, 0x21) == Big5Code{0xA1, 0x40});
static_assert(CNStoBig5(0x21, 0x44, 0x21) == Big5Code{0xA4, 0x40});
static_assert(CNStoBig5(0x21, 0x7E, 0x7E) == Big5Code{0xC7, 0x72});
static_assert(CNStoBig5(0x22, 0x21, 0x21) == Big5Code{0xC9, 0x40});
static_assert(CNStoBig5(0x22, 0x7E, 0x7E) == Big5Code{0x01, 0x6D});
static_assert(CNStoBig5(0x21, 0x21, 0x20) == Big5Code{0xA1, 0x3F});
static_assert(CNStoBig5(0x21, 0x0A, 0x41) == Big5Code{0x94, 0xE7});
static_assert(CNStoBig5(0x21, 0x00, 0x00) == Big5Code{0x8E, 0xA8});
static_assert(CNStoBig5(0x22, 0x7C, 0x70) == Big5Code{0x00, 0x40});
static_assert(CNStoBig5(0x22, 0xFF, 0xFF) == Big5Code{0x4F, 0x76});

std::uint8_t* CNStoBig5(std::uint8_t big5[2], const std::uint8_t cns[3]) {
    return index_to_big5(cns_index_to_big5_index(cns_to_index(cns[0], cns[1], cns[2])), big5);
}

} // namespace big5cns
