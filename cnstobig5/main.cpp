// SPDX-License-Identifier: BSD-2-Clause
// cnstobig5: the 7-bit CNS text stream on standard input, Big5 text on
// standard output.
#include "byteio.h"
#include "cnstobig5_stream.h"

using namespace big5cns;

#if defined(BIG5CNS_PLAIN_PATH_ONLY)
constexpr Path PATH = Path::plain;
#else
constexpr Path PATH = Path::fastest;
#endif

int main(int, char** argv) {
    io::start(argv, "cnstobig5");
    CNStoBig5Converter stream(PATH);
    while (io::Block block = io::in.read()) io::convert(stream, block);
    io::finish_stream(stream); // an escape or a row byte left over
    return io::finish();
}
