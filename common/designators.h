// SPDX-License-Identifier: BSD-2-Clause
// The shift states and designators of the 7-bit CNS text stream, and the
// plane byte of each plane's state.
#ifndef BIG5CNS_DESIGNATORS_H
#define BIG5CNS_DESIGNATORS_H

#include "codespace.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace big5cns {

// Shift states of the stream: the character set its bytes are in. The
// kernels compute them as the numbers 0 to 2 (state_from_number, number_of).
enum class ShiftState : std::int32_t { SHIFT_ASCII = 0, SHIFT_PLANE1 = 1, SHIFT_PLANE2 = 2 };
using enum ShiftState;

constexpr ShiftState state_from_number(std::int32_t number) {
    return static_cast<ShiftState>(number);
}

constexpr std::int32_t number_of(ShiftState state) {
    return static_cast<std::int32_t>(state);
}

// What the escape recogniser answers of a whole escape: the state of the
// designator it is, or SHIFT_INVALID for one that is none, which is never
// a state.
using EscapeAnswer = std::optional<ShiftState>;
inline constexpr EscapeAnswer SHIFT_INVALID = std::nullopt;

inline constexpr std::uint8_t ESC = 0x1B;

struct Designator {
    std::uint8_t bytes[4];
    std::size_t size;
};

// ISO/IEC 2022 designations into G0, by shift state, or by its number as
// the kernels compute it.
struct DesignatorTable {
    Designator entries[3];

    constexpr const Designator& operator[](ShiftState state) const {
        return entries[number_of(state)];
    }
    constexpr const Designator& operator[](std::int32_t number) const { return entries[number]; }
};

inline constexpr DesignatorTable DESIGNATORS = {{
    {{ESC, '(', 'B'}, 3},      // SHIFT_ASCII
    {{ESC, '$', '(', 'G'}, 4}, // SHIFT_PLANE1
    {{ESC, '$', '(', 'H'}, 4}, // SHIFT_PLANE2
}};

// A CNS plane byte and the shift state that carries it.
constexpr ShiftState shift_of_plane(std::uint8_t plane) {
    return plane == CNS_PLANE1 ? SHIFT_PLANE1 : SHIFT_PLANE2;
}

constexpr std::uint8_t plane_of_shift(ShiftState state) {
    return state == SHIFT_PLANE1 ? CNS_PLANE1 : CNS_PLANE2;
}

} // namespace big5cns

#endif
