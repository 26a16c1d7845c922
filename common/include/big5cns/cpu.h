// Which vector code this processor runs; asked once.
#ifndef BIG5CNS_CPU_H
#define BIG5CNS_CPU_H

namespace big5cns {

inline bool have_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
#else
    return false;
#endif
}

} // namespace big5cns

#endif
