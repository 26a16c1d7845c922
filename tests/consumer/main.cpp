// SPDX-License-Identifier: BSD-2-Clause
// A program built against the installed library, through the C++ header.
#include <big5cns.hpp>

#include <cstdio>

int main() {
    const unsigned char big5[2] = {0xA4, 0x40};
    unsigned char cns[16], back[16];
    big5cns::Big5toCNSStream to_cns;
    big5cns::CNStoBig5Stream to_big5;
    std::size_t n = to_cns.convert(big5, sizeof big5, cns, sizeof cns).given;
    n += to_cns.finish(cns + n, sizeof cns - n).given;
    std::size_t m = to_big5.convert(cns, n, back, sizeof back).given;
    std::printf("A440 -> %d-%02X%02X -> %02X%02X\n", cns[3] - (0x47 - 1), cns[4], cns[5], back[0],
                back[1]);
    return m == 2 ? 0 : 1;
}
