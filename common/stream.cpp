// SPDX-License-Identifier: BSD-2-Clause
#include "stream.h"
#include "cpu.h"

namespace big5cns {

bool runs(Isa isa) noexcept {
    switch (isa) {
    case Isa::plain: return true;
    case Isa::avx2: return have_avx2();
    case Isa::avx512: return have_avx512();
    }
    return false; // a damaged byte
}

namespace detail {

Isa isa_for(Path path) noexcept {
    const Isa best = runs(Isa::avx512) ? Isa::avx512 : runs(Isa::avx2) ? Isa::avx2 : Isa::plain;
    if (path == Path::plain) return Isa::plain;
    if (path == Path::avx2 && best == Isa::avx512) return Isa::avx2;
    return best;
}

} // namespace detail

} // namespace big5cns

// The messages live here rather than beside the C interface, since the
// programs print them too.
extern "C" const char* big5cns_fault_message(big5cns_fault_kind kind) {
    switch (kind) {
    case BIG5CNS_NO_FAULT: return "";
    case BIG5CNS_INCOMPLETE_HANZI: return "incomplete hanzi";
    case BIG5CNS_INVALID_ESCAPE: return "invalid escape sequence";
    default: return "unknown fault";
    }
}
