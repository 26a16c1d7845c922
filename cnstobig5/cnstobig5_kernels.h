// SPDX-License-Identifier: BSD-2-Clause
// The kernels of CNS to Big5, each for one instruction set, which the
// tables in cnstobig5_stream.cpp put together. They are built where
// X86_KERNELS holds (cpu.h), and called only there.
#ifndef BIG5CNS_CNSTOBIG5_KERNELS_H
#define BIG5CNS_CNSTOBIG5_KERNELS_H

#include "cnstobig5.h"
#include "cpu.h"
#include "designators.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

// What cns_run_avx2 needs readable at a block: 32 bytes, and the rest of a
// designator that starts in the last two.
inline constexpr std::ptrdiff_t CNS_RUN_READS = 34;

// How far the kernels store, which the stream checks (static_asserts in
// cnstobig5_stream.cpp): cns_run_avx2 no further from big5 than the input
// left (end - in); the AVX2 pass fewer than 32 bytes past its to, the
// output of a run, which it reads as far; the AVX-512 blocks
// read nothing before in nor past readable, which must lie 64 bytes past
// in or more, and store within as many bytes from out as they read, and
// 64 bytes past the output they give at most.
inline constexpr std::ptrdiff_t CNS_INDEXES_AVX2_STORES = 32;
inline constexpr std::ptrdiff_t CNS_BLOCK_AVX512_READS = 64;
inline constexpr std::ptrdiff_t CNS_BLOCK_AVX512_STORES = 64;

// What cns_run_avx2 needs readable at a line end to go on over it: the
// line end, ESC ( B, a byte and a plane designator, and a block after,
// which the 32 bytes that the pass writes from the output there fit.
inline constexpr std::ptrdiff_t CNS_LINE_END_BYTES = 8;
inline constexpr std::ptrdiff_t CNS_RUN_LINE_END_READS = CNS_LINE_END_BYTES + CNS_RUN_READS;
// And how long the line before it must be, from where the run began or
// the last line end that it took ended.
inline constexpr std::ptrdiff_t CNS_RUN_LONG_LINE = 128;

struct CNSRun {
    const std::uint8_t* in; // the first byte not taken
    std::uint8_t* big5;     // past the last Big5 byte written
    std::uint8_t plane;     // plane byte at the end
    std::uint8_t* indexes;  // codes before, indexes from here to big5 for a pass
};

// What cns_units_avx2 needs readable at a block: 32 bytes, the rest of a
// designator that starts in the last three, and the column byte of a pair
// that starts in the last. It stores 32 bytes at most from its output,
// which is never further on than the input taken.
inline constexpr std::ptrdiff_t CNS_UNITS_READS = 35;
inline constexpr std::ptrdiff_t CNS_UNITS_AVX2_STORES = 32;

struct CNSUnits {
    const std::uint8_t* in; // the first byte not taken, a unit start
    std::uint8_t* out;      // past the last Big5 byte written
    ShiftState state;       // the state at in
    bool for_runs;          // stopped before a block that cns_run_avx2 takes
};

// AVX2, 32 bytes a block: the units of a stream in state from in, a unit
// start: ASCII bytes, whole designators, and in a plane pairs whose bytes
// both lie in 0x21..0x7E. Stops before the first unit of any other kind
// (an escape that is no designator, a pair with a byte outside the rows),
// where fewer than CNS_UNITS_READS bytes remain before end, or before a
// block of pairs and plane designators alone (for_runs). Writes their
// Big5 bytes at out.
CNSUnits cns_units_avx2(ShiftState state, const std::uint8_t* in, const std::uint8_t* end,
                        std::uint8_t* out);

// AVX2, 16 pairs a block: the units of a stream in a plane state from in,
// a unit start: pairs whose row and column bytes both lie in 0x21..0x7E,
// and the designators of the two planes, which change the plane of the
// pairs after them; and line ends (ESC ( B, a byte but ESC, a plane
// designator) with at least CNS_RUN_LINE_END_READS bytes from them to end
// and CNS_RUN_LONG_LINE before them in the run, which give their byte.
// Stops before the first unit of any other kind (another escape, a pair
// with a byte outside those rows), or where fewer than CNS_RUN_READS bytes
// remain before end. Leaves each pair's CNS index, 16 bits, where its Big5
// code goes, for a pass below to turn into codes, from the last line end
// on (indexes); before it, and for a run within one block, writes the
// codes itself. May write up to 32 bytes past them, but no further than
// big5 + (end - in): room for as many bytes as the input holds is enough.
CNSRun cns_run_avx2(std::uint8_t plane, const std::uint8_t* in, const std::uint8_t* end,
                    std::uint8_t* big5);

// The pass: the indexes of [from, to) into their Big5 codes in place, 16
// at a time with AVX2 (32 bytes at a time from from, so up to 30 bytes past
// to, which must be set: they are read too), 32 at a time with AVX-512
// (writing nothing past to).
void cns_indexes_to_big5_avx2(std::uint8_t* from, std::uint8_t* to);
void cns_indexes_to_big5_avx512(std::uint8_t* from, std::uint8_t* to);

// AVX-512, blocks of 64 bytes at a fixed stride from in, a unit start,
// in state (a shift state), while a block lies before readable: ASCII
// bytes, designators and in a plane pairs whose bytes both lie in
// 0x21..0x7E, cut by the blocks' ends or not, up to the first unit of
// another kind (an escape that is no designator, a pair with a byte
// outside the rows). Writes their Big5 bytes at out, moves out past them
// and state to the state after them, and gives where it stopped, a unit
// start: there, or before a unit cut by the last block's end. Output is
// never longer than the bytes taken.
const std::uint8_t* cns_blocks_avx512(const std::uint8_t* in, const std::uint8_t* readable,
                                      ShiftState& state, std::uint8_t*& out);

// The fewest bytes that cns_piece_avx2 counts in blocks, fewer a byte at
// a time; it reads the most bytes at p, and no others.
inline constexpr std::size_t CNS_PIECE_READS = 32;

// AVX2: the longest start of the most bytes at p (most > room) no start
// of which gives more than room, where each byte gives one and an ESC
// gives back the bytes of a designator: those of ESC ( B, or of a plane
// designator where a $ follows it within most. The bulk loops stop
// before an ESC that begins no designator, so their output from such a
// start fits the room. Pure, as the count in the stream that it stands
// for: a caller keeps what it holds in registers across the call.
[[gnu::pure]] std::size_t cns_piece_avx2(const std::uint8_t* p, std::size_t most, std::size_t room);

} // namespace big5cns

#endif
