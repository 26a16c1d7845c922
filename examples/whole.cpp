// SPDX-License-Identifier: BSD-2-Clause
// A whole CNS text stream in a std::string, converted to Big5 text in one
// call through the C++ interface.
#include <big5cns.hpp>

#include <cstdio>
#include <string>

int main() {
    using namespace big5cns;
    // a, A440, A441, b, an escape that is no designator, and a newline.
    const std::string text = "a\x1B$(GD!D\"\x1B(Bb\x1B(J\n";
    const Conversion<std::string> c = convert(Direction::cns_to_big5, text);
    std::fwrite(c.out.data(), 1, c.out.size(), stdout);
    if (c.faults > 0)
        std::fprintf(stderr, "%llu fault(s), the first: %s at byte %llu\n",
                     static_cast<unsigned long long>(c.faults), fault_message(c.first_fault.kind),
                     static_cast<unsigned long long>(c.first_fault.offset));
}
