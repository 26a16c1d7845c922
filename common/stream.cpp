// SPDX-License-Identifier: BSD-2-Clause
#include "stream.h"
#include "cpu.h"

namespace big5cns {

bool path_available(Path path) noexcept {
    switch (path) {
    case Path::avx2: return have_avx2();
    case Path::avx512: return have_avx512();
    default: return true;
    }
}

namespace detail {

Kernels kernels_for(Path path) noexcept {
    Kernels k;
    k.bulk = path != Path::plain;
    k.avx2 = k.bulk && path_available(Path::avx2);
    k.avx512 = (path == Path::avx512 || path == Path::fastest) && path_available(Path::avx512);
    return k;
}

bool Kernels::runnable() const noexcept {
    return bulk <= 1 && avx2 <= 1 && avx512 <= 1 && (!avx2 || have_avx2()) &&
           (!avx512 || have_avx512());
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
