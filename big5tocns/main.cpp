// SPDX-License-Identifier: BSD-2-Clause
// big5tocns: Big5 text on standard input, the 7-bit CNS text stream on
// standard output.
#include "big5tocns_stream.h"
#include "byteio.h"

int main(int, char** argv) {
    return big5cns::io::run_filter<big5cns::Big5toCNSConverter>(argv, "big5tocns");
}
