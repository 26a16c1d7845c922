// SPDX-License-Identifier: BSD-2-Clause
// What the fuzz targets share: running a program's shell in memory, whole
// or in reads of random sizes, and failing loudly on any difference.
#ifndef BIG5CNS_FUZZ_SUPPORT_H
#define BIG5CNS_FUZZ_SUPPORT_H

#include "memory_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace big5cns::fuzz {

inline std::uint64_t seed_of(const std::string& s) {
    std::uint64_t h = 1469598103934665603u; // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
    return h;
}

// Reads of 1 to 64 KiB + 1 bytes for the whole of in, their sizes drawn
// from a generator seeded by the input, so a finding replays.
inline std::vector<std::size_t> random_reads(const std::string& in) {
    std::uint64_t state = seed_of(in) | 1;
    std::vector<std::size_t> reads;
    for (std::size_t sum = 0; sum < in.size() || reads.empty();) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17; // xorshift
        const std::size_t sizes[] = {1, 2, 3, 7, 31, 4095, 65536, 65537};
        reads.push_back((state >> 8) % 4 ? sizes[state % 8] : 1 + state % 300);
        sum += reads.back();
    }
    return reads;
}

template <class Converter> test::Captured run_whole(const std::string& in, Isa path = best_isa()) {
    return test::run_on_memory(Converter(path), in, SIZE_MAX, "prog");
}

template <class Converter>
test::Captured run_chunked(const std::string& in, Isa path = best_isa()) {
    test::MemorySource source(in, random_reads(in),
                              seed_of(in) % test::MemorySource::poison_cycle());
    return test::run_on(Converter(path), source, "prog");
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void same(const test::Captured& a, const test::Captured& b, const char* what) {
    if (a.out != b.out) fail(what);
    if (a.err != b.err) fail(what);
    if (a.status != b.status) fail(what);
}

} // namespace big5cns::fuzz

#endif
