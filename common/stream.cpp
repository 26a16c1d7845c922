// SPDX-License-Identifier: BSD-2-Clause
#include "big5cns/stream.h"
#include "big5cns/cpu.h"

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

} // namespace detail

const char* fault_message(FaultKind kind) noexcept {
    switch (kind) {
    case FaultKind::incomplete_hanzi: return "incomplete hanzi";
    case FaultKind::invalid_escape: return "invalid escape sequence";
    default: return "";
    }
}

} // namespace big5cns
