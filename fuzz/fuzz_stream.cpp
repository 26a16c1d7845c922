// SPDX-License-Identifier: BSD-2-Clause
// The stream converters fed in random chunks into random output spans, on
// every path, against the whole input at once through the byte loop: not a
// byte or a fault of difference.
#include "big5tocns_stream.h"
#include "cnstobig5_stream.h"
#include "fuzz_support.h"

#include <vector>

using namespace big5cns;
using detail::Result;
using detail::Status;

namespace {

// What one run gave: the output bytes, and each fault as kind and position in the order reported,
// so that comparing two runs also catches a lost, repeated or reordered fault.
struct Given {
    std::string out;
    std::vector<std::pair<int, std::uint64_t>> faults;
};

template <class Stream>
Given feed(Stream& stream, const std::string& in, std::uint64_t seed, bool whole) {
    // The low bit is set because xorshift never leaves 0; a seed of 0 starts from 1.
    std::uint64_t state = seed | 1;
    auto next = [&](std::size_t most) { // xorshift, sizes small more often than not
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Seven draws in eight give 1 to 9, the eighth 1 to most. With whole set it is always
        // most, so input over 70000 bytes still arrives in several pieces.
        return whole ? most : 1 + (state >> 3) % ((state & 7) ? 9 : most);
    };
    Given given;
    std::vector<std::uint8_t> buf(1 << 17);
    auto put = [&](Result r) {
        given.out.append(reinterpret_cast<const char*>(buf.data()), r.given);
        // The fault is read here, before another call on the stream can replace it.
        if (r.status == Status::fault)
            given.faults.emplace_back(static_cast<int>(stream.fault().kind),
                                      stream.fault().position);
        return r.status;
    };
    auto p = reinterpret_cast<const std::uint8_t*>(in.data());
    for (std::size_t left = in.size(); left > 0;) {
        std::size_t n = std::min(next(70000), left);
        for (std::size_t k = 0; k < n;) {
            // A call may stop early on a full output or a fault, so k moves on by what was taken
            // and the rest is offered again.
            Result r = stream.convert(p + k, n - k, buf.data(), next(buf.size()));
            put(r);
            k += r.taken;
        }
        p += n, left -= n;
    }
    while (put(stream.finish(buf.data(), next(buf.size()))) != Status::ok) continue;
    return given;
}

template <class Stream> void compare(const std::string& in, const char* what) {
    Stream plain(Isa::byte_loop);
    const Given want = feed(plain, in, 0, true);
    for (Isa path : {Isa::byte_loop, Isa::plain, Isa::avx2, Isa::avx512}) {
        if (!processor_runs(path)) continue;
        Stream stream(path);
        // Seeding from the input makes a finding replay, and starts every path from the same
        // generator state.
        const Given got = feed(stream, in, fuzz::seed_of(in), false);
        if (got.out != want.out || got.faults != want.faults) fuzz::fail(what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    compare<Big5toCNSConverter>(in, "Big5 to CNS stream, in chunks");
    compare<CNStoBig5Converter>(in, "CNS to Big5 stream, in chunks");
    return 0;
}
