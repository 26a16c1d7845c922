// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes made into Big5 text that must survive both programs:
// ASCII but ESC, and codes of the code space but the 135 that share a CNS
// code with another.
#include "big5tocns.h"
#include "cnstobig5.h"
#include "fuzz_support.h"

using namespace big5cns;

namespace {

bool comes_back(std::int32_t index) {
    Big5Code b = big5_of_index(index);
    CNSCode c = Big5toCNS(b[0], b[1]);
    return CNStoBig5(c[0], c[1], c[2]) == b;
}

std::string text_of(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] < 0x80) {
            text += static_cast<char>(data[k] == ESC ? '.' : data[k]);
        } else if (k + 1 < size) {
            std::int32_t i = ((data[k] & 0x7F) << 8 | data[k + 1]) % (BIG5_INDEX_LAST + 1);
            ++k;
            while (!comes_back(i)) i = (i + 1) % (BIG5_INDEX_LAST + 1);
            Big5Code b = big5_of_index(i);
            text.append(b.begin(), b.end());
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = text_of(data, size);
    test::Captured there = fuzz::run_chunked<Big5toCNSConverter>(text);
    if (!there.err.empty() || there.status != 0) fuzz::fail("big5tocns complained");
    test::Captured back = fuzz::run_chunked<CNStoBig5Converter>(there.out);
    if (!back.err.empty() || back.status != 0) fuzz::fail("cnstobig5 complained");
    if (back.out != text) fuzz::fail("the text did not come back");
    return 0;
}
