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
// Converts the leading row and column pairs of the given plane (0x21 or
// 0x22), of 16, that lie in the CNS code space and do not start with ESC:
// their lead and trail bytes to big5. Gives how many; with none, nothing
// is written.
std::size_t cns_to_big5_x16(std::uint8_t plane, const std::uint8_t in[32], std::uint8_t big5[32]);

struct CNSWindow {
    std::size_t consumed; // bytes of input
    std::size_t produced; // bytes of Big5
    std::uint8_t plane;   // plane byte at the end
};

// Converts the units of a stream in a plane state that start in the next
// 32 bytes: pairs, and the designators of the two planes, which change the
// plane of the pairs after them. Needs 34 bytes readable; writes up to 32
// bytes of Big5 (only `produced` of them count). False, with nothing
// done, if the bytes hold another escape or a pair outside the code space.
bool cns_window_x16(std::uint8_t plane, const std::uint8_t in[34], std::uint8_t big5[32],
                    CNSWindow* window);
#endif

} // namespace big5cns

#endif
