// SPDX-License-Identifier: BSD-2-Clause
// A program built against the installed library.
#include <big5cns/big5tocns.h>
#include <big5cns/cnstobig5.h>
#include <cstdio>

int main() {
    const unsigned char big5[2] = {0xA4, 0x40};
    unsigned char cns[3], back[2];
    big5cns::CNStoBig5(back, big5cns::Big5toCNS(cns, big5));
    std::printf("A440 -> %d-%02X%02X -> %02X%02X\n", cns[0] - 0x20, cns[1], cns[2], back[0],
                back[1]);
}
