// The CNS-to-Big5 mapping 16 codes at a time, for processors with AVX2
// (see have_avx2()).
#ifndef BIG5CNS_CNSTOBIG5_VECTOR_H
#define BIG5CNS_CNSTOBIG5_VECTOR_H

#include "big5cns/cnstobig5.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

#if defined(__x86_64__)
#define BIG5CNS_HAVE_VECTOR_CODE 1
// Converts 16 row and column pairs of the given plane (0x21 or 0x22), or
// those before the first that lies outside the CNS code space: their lead
// and trail bytes to big5. Gives how many; none, with nothing written, if
// any of the 16 starts with ESC.
std::size_t cns_to_big5_x16(std::uint8_t plane, const std::uint8_t in[32], std::uint8_t big5[32]);

struct CNSWindow {
    std::size_t consumed; // bytes of input
    std::size_t produced; // bytes of Big5
    std::uint8_t plane;   // plane byte at the end
};

// Converts the units of a stream in a plane state that start in the next
// 32 bytes: pairs, and the designators of the two planes, which change the
// plane of the pairs after them; up to the first unit of any other kind
// (another escape, a pair outside the code space). Needs 34 bytes
// readable; writes up to 32 bytes of Big5 (only `produced` of them count).
// False, with nothing done, if the first unit is of another kind.
bool cns_window_x16(std::uint8_t plane, const std::uint8_t in[34], std::uint8_t big5[32],
                    CNSWindow* window);
#endif

} // namespace big5cns

#endif
