// The CNS-to-Big5 mapping 16 codes at a time, for processors with AVX2
// (see have_avx2()).
#ifndef BIG5CNS_CNSTOBIG5_VECTOR_H
#define BIG5CNS_CNSTOBIG5_VECTOR_H

#include "big5cns/cnstobig5.h"

#include <cstdint>

namespace big5cns {

#if defined(__x86_64__)
#define BIG5CNS_HAVE_VECTOR_CODE 1
// Converts 16 row and column pairs of the given plane (0x21 or 0x22) whose
// indexes lie in the CNS code space and whose row bytes are not ESC: lead
// and trail bytes to big5. False, with nothing written, for any other 32
// bytes.
bool cns_to_big5_x16(std::uint8_t plane, const std::uint8_t in[32], std::uint8_t big5[32]);
#endif

} // namespace big5cns

#endif
