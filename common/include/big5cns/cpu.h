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

// AVX-512 with the byte and word instructions, VBMI and VBMI2, and BMI2.
inline bool have_avx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") && have_avx2();
#else
    return false;
#endif
}

} // namespace big5cns

#endif
