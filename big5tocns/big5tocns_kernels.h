// SPDX-License-Identifier: BSD-2-Clause
// The kernels of Big5 to CNS, each for one instruction set, which the
// tables in big5tocns_stream.cpp put together: 16 codes at a time with
// AVX2, 64 bytes of text at a time with AVX-512. They are built where
// X86_KERNELS holds (cpu.h), and called only there.
#ifndef BIG5CNS_BIG5TOCNS_KERNELS_H
#define BIG5CNS_BIG5TOCNS_KERNELS_H

#include "big5tocns.h"
#include "cpu.h"
#include "designators.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

// How far each kernel reaches past what it takes and gives, which the
// stream checks before each step (static_asserts in big5tocns_stream.cpp).
// big5_to_cns_avx2 reads 32 bytes; put_designated_avx2 stores up to 32
// bytes past the last group's start.
inline constexpr std::size_t BIG5_CODES_AVX2_READS = 32;
inline constexpr std::size_t DESIGNATED_AVX2_STORES_PAST_GROUP = 32;
// big5_to_cns_blocks_avx2 reads 33 bytes a block, gives at most 4 a byte
// taken, and stores up to 44 bytes past what it gives: the bytes of the
// block past those taken, and 12 more from the 16-byte store of the last
// group of four.
inline constexpr std::size_t BIG5_BLOCK_AVX2_READS = 33;
inline constexpr std::size_t BIG5_BLOCK_AVX2_GIVES = 4 * 32;
inline constexpr std::size_t BIG5_BLOCK_AVX2_STORES_PAST = 44;
// The most that one unit gives: a designator, row and column.
inline constexpr std::size_t BIG5_UNIT_MOST = 6;
// big5_to_cns_avx512 reads 64 bytes, gives at most 4 a byte taken, and
// stores up to 64 bytes past what it gives.
inline constexpr std::size_t BIG5_BLOCK_AVX512_READS = 64;
inline constexpr std::size_t BIG5_BLOCK_AVX512_GIVES = 4 * BIG5_BLOCK_AVX512_READS;
inline constexpr std::size_t BIG5_BLOCK_AVX512_STORES_PAST = 64;

// Copies [p, end) to o up to the first byte with bit 0x80 set, 32 bytes
// at a time; gives where it stopped. Stores past the copy, but never past
// o + (end - p).
const std::uint8_t* copy_ascii_avx2(const std::uint8_t* p, const std::uint8_t* end,
                                    std::uint8_t*& o);

// Copies the n > 0 bytes at s to d, 32 at a time, the last 32 over some
// already copied; stores nothing past d + n. A scratch's output goes to
// the caller with no call into the C library.
void copy_out_avx2(std::uint8_t* d, const std::uint8_t* s, std::size_t n);

// Converts the leading two-byte codes, of 16, that have a lead byte and an
// index in the Big5 code space: row and column bytes to row_column, bit k
// of plane2 set where code k is in plane 2. Gives how many; with none,
// nothing is written.
std::size_t big5_to_cns_avx2(const std::uint8_t in[32], std::uint8_t row_column[32],
                             std::uint32_t* plane2);

// Writes groups * 4 codes of row_column, each after the designator of its
// plane where that differs from the plane of the code before (bit k of
// plane2 set for plane 2; before the first, plane 2 if plane2_before is
// 1). Gives the cursor after them; stores up to 32 bytes past the last
// group's start, so at most 8 + 24 * groups past o.
std::uint8_t* put_designated_avx2(const std::uint8_t row_column[32], std::uint32_t plane2,
                                  std::size_t groups, std::uint32_t plane2_before, std::uint8_t* o);

// The whole units of [in, stop), ASCII and pairs mixed, 32 bytes at a
// time, as big5_to_cns_avx512 takes those of 64 below, with AVX2: up to
// the first pair whose index lies outside the Big5 code space, stopping
// where the room to out_stop is less than a unit; at the end of the
// room, a block takes the units that fit, and fewer than 33 bytes at the
// end of the input are read back from the end where [in, stop) holds 32,
// else from a copy. Gives the bytes taken. Output is at
// most 4 bytes a byte taken; stores up to 44 bytes past it.
std::size_t big5_to_cns_blocks_avx2(const std::uint8_t* in, const std::uint8_t* stop,
                                    ShiftState& output_state, std::uint8_t*& out,
                                    const std::uint8_t* out_stop);

// For processors with AVX-512 (see have_avx512()): the whole units of the
// 64 bytes at in, where a unit starts, ASCII and pairs mixed, up to the
// first pair whose index lies outside the Big5 code space, and but a lead
// byte in the last place. Writes their output at out, each unit after the
// designator of its state where that differs from the state before it
// (output_state at first), and moves out past it and output_state to the
// state of the last unit. Gives the bytes taken, 0 if the first unit is
// such a pair. Output is at most 4 bytes a byte taken; stores up to 64
// bytes past it.
std::size_t big5_to_cns_avx512(const std::uint8_t in[64], ShiftState& output_state,
                               std::uint8_t*& out);

} // namespace big5cns

#endif
