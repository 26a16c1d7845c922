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
    char buf[3];
    auto put = [&](Result r) { // writes out what a call gave, and reports its fault
        std::fwrite(buf, 1, r.given, stdout);
        if (r.status == Status::fault)
            std::fprintf(stderr, "%s at byte %llu\n", fault_message(stream.fault().kind),
                         static_cast<unsigned long long>(stream.fault().offset));
        return r;
    };
    for (std::string_view chunk : chunks) {
        while (!chunk.empty()) {
            const Result r = put(stream.convert(chunk, buf, sizeof buf));
            if (r.status == Status::invalid_call) return 1; // repeats: never loop on it
            chunk.remove_prefix(r.taken);
        }
    }
    for (;;) {
        const Status s = put(stream.finish(buf, sizeof buf)).status;
        if (s == Status::ok) return 0;
        if (s == Status::invalid_call) return 1;
    }
}
