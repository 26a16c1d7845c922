// SPDX-License-Identifier: BSD-2-Clause
// Nanoseconds per call of the two mappings, over codes as they come in
// prose (mostly frequent plane-1 characters) and over random codes.
#include "big5tocns.h"
#include "cnstobig5.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace big5cns;

// Big5 codes: random over the code space, or skewed to a few hundred
// frequent level-1 characters with punctuation, as prose is.
std::vector<Big5Code> big5_codes(bool prose) {
    std::mt19937 rng(42);
    std::vector<Big5Code> codes;
    std::geometric_distribution<int> rank(0.01);
    for (int n = 0; n < 4096; ++n) {
        std::int32_t i = prose ? (rng() % 10 == 0 ? static_cast<std::int32_t>(rng() % 150)
                                                  : 471 + (rank(rng) * 37) % 5401)
                               : static_cast<std::int32_t>(rng() % (BIG5_INDEX_LAST + 1));
        codes.push_back(big5_of_index(i));
    }
    return codes;
}

void BM_Big5toCNS(benchmark::State& state) {
    const auto codes = big5_codes(state.range(0) == 1);
    std::uint8_t cns[3];
    std::size_t k = 0;
    for (auto _ : state) {
        Big5toCNS(cns, codes[k++ & 4095].data());
        benchmark::DoNotOptimize(cns);
    }
}
BENCHMARK(BM_Big5toCNS)->ArgName("prose")->Arg(1)->Arg(0);

void BM_CNStoBig5(benchmark::State& state) {
    std::vector<CNSCode> codes;
    for (const auto& b : big5_codes(state.range(0) == 1)) codes.push_back(Big5toCNS(b[0], b[1]));
    std::uint8_t big5[2];
    std::size_t k = 0;
    for (auto _ : state) {
        CNStoBig5(big5, codes[k++ & 4095].data());
        benchmark::DoNotOptimize(big5);
    }
}
BENCHMARK(BM_CNStoBig5)->ArgName("prose")->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
