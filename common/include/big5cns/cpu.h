// SPDX-License-Identifier: BSD-2-Clause
// Which vector code this processor runs. The answer is read from what the
// compiler's runtime found out at start-up.
#ifndef BIG5CNS_CPU_H
#define BIG5CNS_CPU_H

namespace big5cns {

inline bool have_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace big5cns

#endif
