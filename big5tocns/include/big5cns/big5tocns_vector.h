// The Big5-to-CNS mapping 16 codes at a time, for processors with AVX2
// (see have_avx2()).
#ifndef BIG5CNS_BIG5TOCNS_VECTOR_H
#define BIG5CNS_BIG5TOCNS_VECTOR_H

#include "big5cns/big5tocns.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

#if defined(__x86_64__)
#define BIG5CNS_HAVE_VECTOR_CODE 1
// Converts the leading two-byte codes, of 16, that have a lead byte and an
// index in the Big5 code space: row and column bytes to row_column, bit k
// of plane2 set where code k is in plane 2. Gives how many; with none,
// nothing is written.
std::size_t big5_to_cns_x16(const std::uint8_t in[32], std::uint8_t row_column[32],
                            std::uint32_t* plane2);
#endif

} // namespace big5cns

#endif
