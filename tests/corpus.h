// SPDX-License-Identifier: BSD-2-Clause
// Deterministic test inputs for the filters.
#ifndef BIG5CNS_TESTS_CORPUS_H
#define BIG5CNS_TESTS_CORPUS_H

#include <cstdint>
#include <random>
#include <string>

namespace big5cns::test {

// Every code of the Big5 code space once, a newline after each lead's.
std::string big5_code_space();

// Big5 text of the kinds the filters meet, mixed at random: ASCII runs,
// characters of both planes, ESC bytes and stray designators, a lead byte
// before a newline, pairs outside the code space.
std::string mixed_big5(std::size_t size, std::uint32_t seed);

// A CNS stream of the same kinds: designators, redundant and invalid
// escapes, pairs in both planes, ESC as a column byte, 8-bit bytes.
std::string mixed_cns(std::size_t size, std::uint32_t seed);

std::string random_bytes(std::size_t size, std::uint32_t seed);

// A CNS stream whose units of every kind, designators, escapes that are
// none and pairs, fall across the end of a 64-byte block at every place.
std::string cns_cut_by_blocks();

} // namespace big5cns::test

#endif
