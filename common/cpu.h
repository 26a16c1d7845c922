// SPDX-License-Identifier: BSD-2-Clause
// Which vector code this processor runs. Each list of features below is
// both what the kernels of an instruction set are compiled for and what
// the processor is asked for before they run, so that the two cannot
// drift apart. The answer is read from what the compiler's runtime found
// out at start-up.
#ifndef BIG5CNS_CPU_H
#define BIG5CNS_CPU_H

// F(feature) for each feature, SEP between them.
#define BIG5CNS_AVX2_FEATURES(F, SEP)                                                              \
    F(avx2) SEP F(bmi)                                                                             \
    SEP F(popcnt)
#define BIG5CNS_AVX512_FEATURES(F, SEP)                                                            \
    BIG5CNS_AVX2_FEATURES(F, SEP)                                                                  \
    SEP F(avx512f)                                                                                 \
    SEP F(avx512bw)                                                                                \
    SEP F(avx512vl)                                                                                \
    SEP F(avx512vbmi)                                                                              \
    SEP F(avx512vbmi2)                                                                             \
    SEP F(bmi2)

#define BIG5CNS_FEATURE_NAME(f) #f
// "avx2" "," "bmi" ...: one string, as the target attribute takes it.
// BIG5CNS_TARGET_BEGIN(FEATURES) ... BIG5CNS_TARGET_END: every function
// between them compiled for the features, as the steps of steps.h are for
// the kernels that take them in.
#define BIG5CNS_PRAGMA(...) _Pragma(#__VA_ARGS__)
#define BIG5CNS_EXPANDED_PRAGMA(...) BIG5CNS_PRAGMA(__VA_ARGS__)
#if defined(BIG5CNS_EMULATED)
#define BIG5CNS_TARGET(FEATURES) // baseline code: SIMDe spells out each instruction
#define BIG5CNS_TARGET_BEGIN(FEATURES)
#define BIG5CNS_TARGET_END
#else
#define BIG5CNS_TARGET(FEATURES) __attribute__((target(FEATURES(BIG5CNS_FEATURE_NAME, ","))))
#if defined(__clang__)
#define BIG5CNS_TARGET_BEGIN(FEATURES)                                                             \
    BIG5CNS_EXPANDED_PRAGMA(clang attribute push(                                                  \
        __attribute__((target(FEATURES(BIG5CNS_FEATURE_NAME, ",")))), apply_to = function))
#define BIG5CNS_TARGET_END _Pragma("clang attribute pop")
#else
#define BIG5CNS_TARGET_BEGIN(FEATURES)                                                             \
    _Pragma("GCC push_options")                                                                    \
        BIG5CNS_EXPANDED_PRAGMA(GCC target(FEATURES(BIG5CNS_FEATURE_NAME, ",")))
#define BIG5CNS_TARGET_END _Pragma("GCC pop_options")
#endif
#endif

// The x86 kernels are built for x86-64, and, for the tests alone, over
// SIMDe on any processor (BIG5CNS_EMULATED), where every processor runs
// them.
#if defined(BIG5CNS_EMULATED)
#define BIG5CNS_X86_KERNELS 1
#define BIG5CNS_CPU_HAS_ALL(FEATURES) true
#elif defined(__x86_64__) && defined(__GNUC__)
#define BIG5CNS_X86_KERNELS 1
#define BIG5CNS_CPU_HAS(f) __builtin_cpu_supports(#f)
#define BIG5CNS_CPU_HAS_ALL(FEATURES) (FEATURES(BIG5CNS_CPU_HAS, &&))
#else
#define BIG5CNS_X86_KERNELS 0
#define BIG5CNS_CPU_HAS_ALL(FEATURES) false
#endif

namespace big5cns {

// Whether this build has the AVX2 and AVX-512 tables.
inline constexpr bool X86_KERNELS = BIG5CNS_X86_KERNELS;

inline bool have_avx2() {
    return BIG5CNS_CPU_HAS_ALL(BIG5CNS_AVX2_FEATURES);
}

inline bool have_avx512() {
    return BIG5CNS_CPU_HAS_ALL(BIG5CNS_AVX512_FEATURES);
}

} // namespace big5cns

#endif
