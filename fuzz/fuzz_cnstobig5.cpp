// SPDX-License-Identifier: BSD-2-Clause
// cnstobig5 on arbitrary bytes: output and messages do not depend on how
// the input is cut into reads.
#include "fuzz_support.h"

using namespace big5cns;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    test::Captured whole = fuzz::run_whole<CNStoBig5Converter>(in);
    if (whole.status != 0) fuzz::fail("status");
    fuzz::same(whole, fuzz::run_chunked<CNStoBig5Converter>(in), "whole and chunked differ");
    return 0;
}
