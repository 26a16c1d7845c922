// SPDX-License-Identifier: BSD-2-Clause
// The CNS text stream given in chunks, converted to Big5 text through the
// C++ interface into a small output buffer.
#include <big5cns.hpp>

#include <cstdio>
#include <string>

int main() {
    using namespace big5cns;
    // a, A440, A441, b, an escape that is no designator, and a newline; the
    // chunks cut a designator and a pair.
    const std::string chunks[] = {"a\x1B$(", "GD!D", "\"\x1B(Bb\x1B(J\n"};
    CNStoBig5Stream stream;
    unsigned char buf[3];
    auto put = [&](Result r) { // writes out what a call gave, and reports its fault
        std::fwrite(buf, 1, r.given, stdout);
        if (r.status == Status::fault)
            std::fprintf(stderr, "%s at byte %llu\n", fault_message(stream.fault().kind),
                         static_cast<unsigned long long>(stream.fault().offset));
        return r;
    };
    for (const std::string& chunk : chunks) {
        auto in = reinterpret_cast<const unsigned char*>(chunk.data());
        for (std::size_t left = chunk.size(); left > 0;) {
            Result r = put(stream.convert(in, left, buf, sizeof buf));
            in += r.taken, left -= r.taken;
        }
    }
    while (put(stream.finish(buf, sizeof buf)).status != Status::ok) continue;
}
