// SPDX-License-Identifier: BSD-2-Clause
// big5tocns: Big5 text on standard input, the 7-bit CNS text stream on
// standard output.
#include "big5tocns_stream.h"
#include "byteio.h"

using namespace big5cns;

#if defined(BIG5CNS_PLAIN_PATH_ONLY)
constexpr Path PATH = Path::plain;
#else
constexpr Path PATH = Path::fastest;
#endif

int main(int, char** argv) {
    io::start(argv, "big5tocns");
    Big5toCNSConverter stream(PATH);
    while (io::Block block = io::in.read()) io::convert(stream, block);
    io::finish_stream(stream); // ESC ( B if in a plane, then a lead byte left over
    return io::finish();
}
