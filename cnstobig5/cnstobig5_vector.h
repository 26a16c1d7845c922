// SPDX-License-Identifier: BSD-2-Clause
// The CNS-to-Big5 mapping 16 codes at a time, for processors with AVX2
// (see have_avx2()).
#ifndef BIG5CNS_CNSTOBIG5_VECTOR_H
#define BIG5CNS_CNSTOBIG5_VECTOR_H

#include "cnstobig5.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

#if defined(__x86_64__)
#define BIG5CNS_HAVE_VECTOR_CODE 1
// What cns_run_x16 needs readable at a block: 32 bytes, and the rest of a
// designator that starts in the last two.
inline constexpr std::ptrdiff_t CNS_RUN_READS = 34;

struct CNSRun {
    const std::uint8_t* in; // the first byte not taken
    std::uint8_t* big5;     // past the last Big5 byte written
    std::uint8_t plane;     // plane byte at the end
};

// Converts the units of a stream in a plane state from in, a unit start:
// pairs whose row and column bytes both lie in 0x21..0x7E, and the
// designators of the two planes, which change the plane of the pairs after
// them. Stops before the first unit of any other kind (another escape, a
// pair with a byte outside those rows), or where fewer than CNS_RUN_READS
// bytes remain before end. Writes the Big5 codes to big5, and may write up
// to 32 bytes past them, but no further than big5 + (end - in): room for as
// many bytes as the input holds is enough.
//
// The run leaves each pair's CNS index where its code goes, and to_codes
// then turns [big5, past the last) into the codes in place.
using IndexesToCodes = void (*)(std::uint8_t* from, std::uint8_t* to);
void cns_indexes_to_big5_x16(std::uint8_t* from, std::uint8_t* to);
CNSRun cns_run_x16(std::uint8_t plane, const std::uint8_t* in, const std::uint8_t* end,
                   std::uint8_t* big5, IndexesToCodes to_codes = cns_indexes_to_big5_x16);

// The same pass with AVX-512 (see have_avx512()), 32 at a time, writing
// nothing past to.
void cns_indexes_to_big5_x32(std::uint8_t* from, std::uint8_t* to);

// For processors with AVX-512 (see have_avx512()): the units of the 64
// bytes at in, where a unit starts, in state at first (a shift state):
// ASCII bytes, whole designators, and in a plane pairs whose bytes both
// lie in 0x21..0x7E, up to the first unit of another kind (an escape that
// is no whole designator in the block, a pair with a byte outside the
// rows or cut by the block's end). Writes their Big5 bytes at out, moves
// out past them and state to the state after them; gives the bytes taken,
// 0 if the first unit is of another kind, and in took the designators
// among them. Output is never longer than the bytes taken; stores 64 bytes
// at out.
struct X64Designators {
    unsigned to_ascii; // ESC ( B
    unsigned to_plane; // ESC $ ( G and ESC $ ( H
};
std::size_t cns_to_big5_x64(const std::uint8_t in[64], int& state, std::uint8_t*& out,
                            X64Designators& took);
#endif

} // namespace big5cns

#endif
