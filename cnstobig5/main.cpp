// SPDX-License-Identifier: BSD-2-Clause
// cnstobig5: the 7-bit CNS text stream on standard input, Big5 text on
// standard output.
#include "byteio.h"
#include "cnstobig5_stream.h"

int main(int, char** argv) {
    return big5cns::io::run_filter<big5cns::CNStoBig5Converter>(argv, "cnstobig5");
}
