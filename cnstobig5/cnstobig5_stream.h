// SPDX-License-Identifier: BSD-2-Clause
// The CNS text stream to Big5 text, fed in chunks of any size; output is
// never longer than the input taken. An escape sequence that is no
// designator is dropped and reported by convert, taken counting it: call
// again with the rest. finish reports an escape or a row byte left over.
#ifndef BIG5CNS_CNSTOBIG5_STREAM_H
#define BIG5CNS_CNSTOBIG5_STREAM_H

#include "codespace.h"
#include "converter.h"

namespace big5cns {

// What waits between calls: a row byte whose column has not arrived, or
// the part of an escape sequence read so far, and where it started.
struct CNStoBig5Pending {
    // How much of an escape sequence has been read.
    enum Escape : std::uint8_t {
        NO_ESCAPE,
        AFTER_ESC,
        AFTER_PAREN,
        AFTER_DOLLAR,
        AFTER_DOLLAR_PAREN
    };
    // What get_shift says of a byte: the designator goes on, or its answer.
    struct Step {
        bool more;
        EscapeAnswer answer;
    };
    static constexpr Step MORE{true, SHIFT_INVALID};

    std::uint64_t started_at = 0;
    int row = -1;
    Escape escape = NO_ESCAPE;

    constexpr Step get_shift(std::uint8_t b) noexcept;
    // The fault of what waits, at the end of the input, and drops it.
    detail::Fault drop_unfinished() noexcept {
        using detail::Fault, detail::FaultKind;
        const Fault f = escape != NO_ESCAPE ? Fault{FaultKind::invalid_escape, started_at}
                        : row >= 0          ? Fault{FaultKind::incomplete_hanzi, started_at}
                                            : Fault{};
        escape = NO_ESCAPE;
        row = -1;
        return f;
    }
    bool intact() const noexcept {
        return row >= -1 && row <= 0xFF && escape <= AFTER_DOLLAR_PAREN;
    }
    // Whether input of n > 0 bytes from in gives output before it ends: a
    // row byte takes any byte after it as its column, and outside an
    // escape a byte that starts none gives itself in ASCII and is a row
    // byte in a plane. An escape gives nothing, or a fault.
    bool gives_output(const std::uint8_t* in, std::size_t n, ShiftState state) const noexcept {
        return row >= 0 || (escape == NO_ESCAPE && in[0] != ESC && (state == SHIFT_ASCII || n > 1));
    }
};

using CNStoBig5Converter = StreamConverter<CNStoBig5Pending>;

template <> detail::Result CNStoBig5Converter::convert_rest(detail::Call& c) noexcept;
template <> detail::Result CNStoBig5Converter::finish_rest(detail::Call& c) noexcept;

} // namespace big5cns

#endif
