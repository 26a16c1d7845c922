// SPDX-License-Identifier: BSD-2-Clause
// The bulk paths against the plain loop, for both programs: not a byte or
// a message of difference, whole or in chunks.
#include "fuzz_support.h"

using namespace big5cns;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    test::Captured plain = fuzz::run_whole<Big5toCNSConverter>(in, Path::plain);
    fuzz::same(plain, fuzz::run_whole<Big5toCNSConverter>(in), "big5tocns fast path, whole");
    fuzz::same(plain, fuzz::run_chunked<Big5toCNSConverter>(in), "big5tocns fast path, chunked");
    plain = fuzz::run_whole<CNStoBig5Converter>(in, Path::plain);
    fuzz::same(plain, fuzz::run_whole<CNStoBig5Converter>(in), "cnstobig5 fast path, whole");
    fuzz::same(plain, fuzz::run_chunked<CNStoBig5Converter>(in), "cnstobig5 fast path, chunked");
    return 0;
}
