// SPDX-License-Identifier: BSD-2-Clause
// What the fuzz targets share: running a program in memory, whole or in
// chunks of random sizes, and failing loudly on any difference.
#ifndef BIG5CNS_FUZZ_SUPPORT_H
#define BIG5CNS_FUZZ_SUPPORT_H

#include "byteio.h"
#include "programs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace big5cns::fuzz {

// Hands out the input in chunks of 1 to 64 KiB + 1 bytes, their sizes
// drawn from a generator seeded by the input, so a finding replays.
class ChunkedSource final : public io::Source {
  public:
    ChunkedSource(const std::string& data, std::uint64_t seed) : data_(data), state_(seed | 1) {}
    long read(std::uint8_t* buf, std::size_t cap) override {
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17; // xorshift
        std::size_t sizes[] = {1, 2, 3, 7, 31, 4095, 65536, 65537};
        std::size_t n = (state_ >> 8) % 4 ? sizes[state_ % 8] : 1 + state_ % 300;
        n = std::min({n, cap, data_.size() - at_});
        std::memcpy(buf, data_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }

  private:
    const std::string& data_;
    std::size_t at_ = 0;
    std::uint64_t state_;
};

inline std::uint64_t seed_of(const std::string& s) {
    std::uint64_t h = 1469598103934665603u; // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
    return h;
}

inline io::Captured run_whole(int (*entry)(int, char**), const std::string& in) {
    return io::run_on_memory(entry, in, SIZE_MAX, "prog");
}

inline io::Captured run_chunked(int (*entry)(int, char**), const std::string& in) {
    ChunkedSource source(in, seed_of(in));
    return io::run_on(entry, source, "prog");
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void same(const io::Captured& a, const io::Captured& b, const char* what) {
    if (a.out != b.out) fail(what);
    if (a.err != b.err) fail(what);
    if (a.status != b.status) fail(what);
}

} // namespace big5cns::fuzz

#endif
