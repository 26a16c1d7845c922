// SPDX-License-Identifier: BSD-2-Clause
// Codes written as people write them: "A440" for Big5, "1-4421" for CNS,
// "41 A4 40" for bytes.
#ifndef BIG5CNS_TESTS_CODES_H
#define BIG5CNS_TESTS_CODES_H

#include "codespace.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace big5cns::test {

inline std::uint8_t hex_byte(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(std::stoul(s.substr(at, 2), nullptr, 16));
}

inline Big5Code big5(const std::string& s) {
    return {hex_byte(s, 0), hex_byte(s, 2)};
}

inline CNSCode cns(const std::string& s) {
    if (s.size() != 6 || s[1] != '-') throw std::invalid_argument(s);
    return {static_cast<std::uint8_t>(0x20 + (s[0] - '0')), hex_byte(s, 2), hex_byte(s, 4)};
}

// "41 A4 40" -> the three bytes; spaces are optional.
inline std::string bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(hex_byte(hex, i));
        i += 2;
    }
    return out;
}

// "A1 40" -> Big5Code, "21 44 21" -> CNSCode: exactly N bytes of hex.
template <std::size_t N> std::array<std::uint8_t, N> code(const std::string& hex) {
    std::string b = bytes(hex);
    if (b.size() != N) throw std::invalid_argument(hex);
    std::array<std::uint8_t, N> out{};
    for (std::size_t k = 0; k < N; ++k) out[k] = static_cast<std::uint8_t>(b[k]);
    return out;
}

inline std::string hex(const std::string& data) {
    std::string out;
    char digits[4];
    for (unsigned char c : data) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", c);
        out += digits;
    }
    return out;
}

template <std::size_t N> std::string hex(const std::array<std::uint8_t, N>& code) {
    return hex(std::string(code.begin(), code.end()));
}

// Every code of the Big5 code space, in index order.
template <class F> void for_each_big5_code(F f) {
    for (int lead = BIG5_LEAD_FIRST; lead <= BIG5_LEAD_LAST; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail <= 0x7E || trail >= 0xA1)
                f(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
}

// Every code of the CNS code space, in index order.
template <class F> void for_each_cns_code(F f) {
    for (int plane = CNS_PLANE1; plane <= CNS_PLANE2; ++plane)
        for (int row = CNS_FIRST; row <= CNS_LAST; ++row)
            for (int column = CNS_FIRST; column <= CNS_LAST; ++column)
                f(static_cast<std::uint8_t>(plane), static_cast<std::uint8_t>(row),
                  static_cast<std::uint8_t>(column));
}

} // namespace big5cns::test

#endif
