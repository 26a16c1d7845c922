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

// The designator whole at p before end, as its state, or SHIFT_INVALID:
// the one definition of the escapes that every recogniser is checked
// against.
constexpr EscapeAnswer designator_of(const std::uint8_t* p, const std::uint8_t* end) {
    for (ShiftState state : {SHIFT_ASCII, SHIFT_PLANE1, SHIFT_PLANE2}) {
        const Designator& d = DESIGNATORS[state];
        bool whole = static_cast<std::size_t>(end - p) >= d.size;
        for (std::size_t i = 0; whole && i < d.size; ++i) whole = p[i] == d.bytes[i];
        if (whole) return state;
    }
    return SHIFT_INVALID;
}

// What a recogniser makes of four bytes from an ESC: the answer, and for
// a designator the bytes it takes.
struct Recognised {
    EscapeAnswer answer;
    std::size_t taken;
};

// Whether recognise, given four bytes, answers as designator_of, and takes
// a designator's bytes alone, for ESC and every three bytes drawn from
// those of the designators, their neighbours and a few others. For
// static_assert.
template <class Recognise> constexpr bool recognises_designators(Recognise recognise) {
    constexpr std::uint8_t BYTES[] = {ESC, '(', '$', 'B', 'G', 'H',  '\'', ')',  '#',
                                      '%', 'A', 'C', 'F', 'I', 0x00, 0x7F, 0xA8, 0xFF};
    for (std::uint8_t a : BYTES)
        for (std::uint8_t b : BYTES)
            for (std::uint8_t c : BYTES) {
                const std::uint8_t bytes[4] = {ESC, a, b, c};
                const EscapeAnswer want = designator_of(bytes, bytes + 4);
                const Recognised got = recognise(bytes);
                if (got.answer != want) return false;
                if (want && got.taken != DESIGNATORS[*want].size) return false;
            }
    return true;
}

// A CNS plane byte and the shift state that carries it.
constexpr ShiftState shift_of_plane(std::uint8_t plane) {
    return plane == CNS_PLANE1 ? SHIFT_PLANE1 : SHIFT_PLANE2;
}

constexpr std::uint8_t plane_of_shift(ShiftState state) {
    return state == SHIFT_PLANE1 ? CNS_PLANE1 : CNS_PLANE2;
}

} // namespace big5cns

#endif
