// Scans over buffered bytes for the filters' bulk paths.
#ifndef BIG5CNS_SCAN_H
#define BIG5CNS_SCAN_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace big5cns {

// The first byte in [p, end) with bit 0x80 set, or end.
inline const std::uint8_t* find_high_bit(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (int mask = _mm_movemask_epi8(v)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#else
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080u) break;
    }
#endif
    while (p < end && *p < 0x80) ++p;
    return p;
}

// The first byte in [p, end) equal to byte, or end.
inline const std::uint8_t* find_byte(const std::uint8_t* p, const std::uint8_t* end,
                                     std::uint8_t byte) {
    const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
    return hit ? static_cast<const std::uint8_t*>(hit) : end;
}

} // namespace big5cns

#endif
