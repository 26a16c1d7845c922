// SPDX-License-Identifier: BSD-2-Clause
#include "converter.h"
#include "cpu.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace big5cns {

// A byte, so that no lock is needed: two threads that ask at once both
// find the same answer.
std::atomic<std::uint8_t> detail::paths_run{0};

std::uint8_t detail::find_paths_run() noexcept {
    static_assert(static_cast<std::uint8_t>(Isa::avx512) + 1 == 4 && Isa::byte_loop < Isa::plain &&
                      Isa::plain < Isa::avx2,
                  "the paths in order, avx512 the last");
    const Isa fastest = have_avx512() ? Isa::avx512 : have_avx2() ? Isa::avx2 : Isa::plain;
    const auto n = static_cast<std::uint8_t>(static_cast<std::uint8_t>(fastest) + 1);
    paths_run.store(n, std::memory_order_relaxed);
    return n;
}

const char* name_of(Isa isa) noexcept {
    switch (isa) {
    case Isa::byte_loop: return "byte loop";
    case Isa::plain: return "plain";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
    }
    return "unknown";
}

namespace {

// What BIG5CNS_ISA caps the paths at: avx512, the fastest, where it is
// unset or names no path.
Isa cap_from_environment() noexcept {
    const char* value = std::getenv("BIG5CNS_ISA");
    if (value == nullptr) return Isa::avx512;
    for (Isa isa : {Isa::plain, Isa::avx2, Isa::avx512})
        if (std::strcmp(value, name_of(isa)) == 0) return isa;
    return Isa::avx512;
}

// The answer of best_isa, once known; a byte, so that no lock is needed
// and two threads that ask at once at worst both read the environment.
constexpr std::uint8_t NOT_YET = 0xFF;
std::atomic<std::uint8_t> best_known{NOT_YET};

} // namespace

Isa best_isa() noexcept {
    // Without the x86 tables plain is the fastest under any cap, and the
    // environment goes unread: a WebAssembly module imports nothing.
    if constexpr (!X86_KERNELS) return Isa::plain;
    std::uint8_t best = best_known.load(std::memory_order_relaxed);
    if (best == NOT_YET) {
        best = static_cast<std::uint8_t>(isa_within(cap_from_environment()));
        best_known.store(best, std::memory_order_relaxed);
    }
    return static_cast<Isa>(best);
}

Isa isa_within(Isa cap) noexcept {
    for (Isa isa : {Isa::avx512, Isa::avx2})
        if (isa <= cap && processor_runs(isa)) return isa;
    return cap < Isa::plain ? cap : Isa::plain;
}

// Beside the converters rather than the C interface: the programs print
// these too.
const char* detail::message_of(detail::FaultKind kind) noexcept {
    switch (kind) {
    case detail::FaultKind::none: return "";
    case detail::FaultKind::incomplete_hanzi: return "incomplete hanzi";
    case detail::FaultKind::invalid_escape: return "invalid escape sequence";
    }
    return "unknown fault";
}

} // namespace big5cns
