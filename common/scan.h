// SPDX-License-Identifier: BSD-2-Clause
// Scans over buffered bytes for the bulk loops.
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

#if defined(__SSE2__)
// Copies [p, end) to o 16 bytes at a time, at most four times, up to the
// first byte that hits gives a bit; gives where it stopped, or nullptr if no hit
// came before fewer than 16 bytes remained or the four were done.
template <class Hits>
const std::uint8_t* copy_short_run(const std::uint8_t*& p, const std::uint8_t* end,
                                   std::uint8_t*& o, Hits hits) {
    for (int n = 0; n < 4 && end - p >= 16; ++n, p += 16, o += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        if (int mask = hits(v)) {
            const auto at = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
            o += at;
            return p + at;
        }
    }
    return nullptr;
}
#endif

// Copies [p, stop) to o, and gives stop.
inline const std::uint8_t* copy_up_to(const std::uint8_t* p, const std::uint8_t* stop,
                                      std::uint8_t*& o) {
    std::memcpy(o, p, static_cast<std::size_t>(stop - p));
    o += stop - p;
    return stop;
}

// Copies [p, end) to o up to the first byte equal to byte (copy_to_byte)
// or with bit 0x80 set (copy_to_high_bit); gives where it stopped in the
// input. Short runs, as between the words of mixed text, go 16 bytes at a
// time with no call, and those stores may write up to 15 bytes past the
// copy, but never past o + (end - p). Longer runs go to the scans above
// and memcpy.
inline const std::uint8_t* copy_to_byte(const std::uint8_t* p, const std::uint8_t* end,
                                        std::uint8_t byte, std::uint8_t*& o) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    auto hits = [wanted](__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)); };
    if (const std::uint8_t* stop = copy_short_run(p, end, o, hits)) return stop;
#endif
    return copy_up_to(p, find_byte(p, end, byte), o);
}

inline const std::uint8_t* copy_to_high_bit(const std::uint8_t* p, const std::uint8_t* end,
                                            std::uint8_t*& o) {
#if defined(__SSE2__)
    auto hits = [](__m128i v) { return _mm_movemask_epi8(v); };
    if (const std::uint8_t* stop = copy_short_run(p, end, o, hits)) return stop;
#endif
    return copy_up_to(p, find_high_bit(p, end), o);
}

} // namespace big5cns

#endif
