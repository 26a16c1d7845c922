// SPDX-License-Identifier: BSD-2-Clause
// Each path's bulk loops against the byte loop, for both programs: not a
// byte or a message of difference, whole or in chunks.
#include "fuzz_support.h"

using namespace big5cns;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const test::Captured to_cns = fuzz::run_whole<Big5toCNSConverter>(in, Isa::byte_loop);
    const test::Captured to_big5 = fuzz::run_whole<CNStoBig5Converter>(in, Isa::byte_loop);
    for (Isa isa : {Isa::plain, Isa::avx2, Isa::avx512}) {
        if (!processor_runs(isa)) continue;
        fuzz::same(to_cns, fuzz::run_whole<Big5toCNSConverter>(in, isa), "big5tocns bulk, whole");
        fuzz::same(to_cns, fuzz::run_chunked<Big5toCNSConverter>(in, isa),
                   "big5tocns bulk, chunked");
        fuzz::same(to_big5, fuzz::run_whole<CNStoBig5Converter>(in, isa), "cnstobig5 bulk, whole");
        fuzz::same(to_big5, fuzz::run_chunked<CNStoBig5Converter>(in, isa),
                   "cnstobig5 bulk, chunked");
    }
    return 0;
}
