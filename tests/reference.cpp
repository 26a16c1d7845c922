// SPDX-License-Identifier: BSD-2-Clause
#include "reference.h"

#include "big5tocns.h"
#include "cnstobig5.h"
#include "designators.h"

namespace big5cns::test {

// Converts whole strings between Big5 and CNS, one character at a time, collecting output and
// messages side by side. Each function keeps a shift state that starts at ASCII: this one writes a
// designator whenever the state must change, the other reads designators to set it. Faults add a
// message and never throw.
Expected reference_big5tocns(const std::string& in, const std::string& name) {
    Expected e;
    ShiftState state = SHIFT_ASCII;
    auto shift = [&](ShiftState to) {
        if (to == state) return;
        e.out.append(reinterpret_cast<const char*>(DESIGNATORS[to].bytes), DESIGNATORS[to].size);
        state = to;
    };
    for (std::size_t k = 0; k < in.size(); ++k) {
        auto b = static_cast<std::uint8_t>(in[k]);
        if (b < 0x80) {
            shift(SHIFT_ASCII);
            e.out += static_cast<char>(b);
        } else if (k + 1 == in.size()) {
            // A lone lead byte at the end gives only the message: A4 40 A4 yields one hanzi, then
            // this.
            e.err += name + ": incomplete hanzi\n";
        } else {
            CNSCode c = Big5toCNS(b, static_cast<std::uint8_t>(in[++k]));
            shift(c[0] == CNS_PLANE1 ? SHIFT_PLANE1 : SHIFT_PLANE2);
            e.out += static_cast<char>(c[1]);
            e.out += static_cast<char>(c[2]);
        }
    }
    // Output ends in ASCII; for empty input the state already is, and nothing is written.
    shift(SHIFT_ASCII);
    return e;
}

Expected reference_cnstobig5(const std::string& in, const std::string& name) {
    Expected e;
    ShiftState state = SHIFT_ASCII;
    std::size_t k = 0;
    // The result is an int, so that a byte FF, 255 here, differs from -1 at the end.
    auto next = [&]() { return k < in.size() ? static_cast<std::uint8_t>(in[k++]) : -1; };
    for (int c; (c = next()) != -1;) {
        if (c == ESC) {
            // Bytes read while matching are not put back, the mismatch included: 1B 28 4A 61 gives
            // one message, then 'a'. The end of input matches nothing, so a cut escape is invalid
            // too. The state then stays as it was.
            int a = next();
            EscapeAnswer answer = SHIFT_INVALID;
            if (a == '(') {
                answer = next() == 'B' ? SHIFT_ASCII : SHIFT_INVALID;
            } else if (a == '$' && next() == '(') {
                int f = next();
                answer = f == 'G' ? SHIFT_PLANE1 : f == 'H' ? SHIFT_PLANE2 : SHIFT_INVALID;
            }
            if (answer == SHIFT_INVALID)
                e.err += name + ": invalid escape sequence\n";
            else
                state = *answer;
        } else if (state == SHIFT_ASCII) {
            e.out += static_cast<char>(c);
        } else {
            // Any byte serves as the column, even ESC.
            int column = next();
            if (column == -1) {
                e.err += name + ": incomplete hanzi\n";
                break;
            }
            Big5Code b = CNStoBig5(state == SHIFT_PLANE1 ? CNS_PLANE1 : CNS_PLANE2,
                                   static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(column));
            e.out += static_cast<char>(b[0]);
            e.out += static_cast<char>(b[1]);
        }
    }
    return e;
}

} // namespace big5cns::test
