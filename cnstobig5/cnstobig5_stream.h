// SPDX-License-Identifier: BSD-2-Clause
// The CNS text stream to Big5 text, fed in chunks of any size.
//
// The object holds all the state between calls: the state of the last
// designator read, a row byte whose column has not arrived, the part of an
// escape sequence read so far, and a Big5 byte that did not fit in the
// output. Nothing is allocated. The output for any cutting of the input,
// and of the output room, is the output for the whole input at once.
#ifndef BIG5CNS_CNSTOBIG5_STREAM_H
#define BIG5CNS_CNSTOBIG5_STREAM_H

#include "codespace.h"
#include "stream.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

class CNStoBig5Converter {
  public:
    explicit CNStoBig5Converter(Path path = Path::fastest) noexcept;

    // Converts as much of in as out has room for; output is never longer
    // than the input taken. Bytes of out past those given may have been
    // written to. An escape sequence that is no designator is dropped and
    // reported with fault, taken counting it: call again with the rest.
    Result convert(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                   std::size_t out_size) noexcept;

    // Ends the stream: what is left of the output. Gives output_full until
    // it fits; then fault once if the input ended inside an escape sequence
    // or after a row byte (it is dropped), and ok from then on.
    Result finish(std::uint8_t* out, std::size_t out_size) noexcept;

    // The fault that the last call reported.
    Fault fault() const noexcept { return fault_; }

    // The state of the last designator read.
    int shift_state() const noexcept { return state_; }

    // Whether every member holds a value that the calls can make: what is
    // asked of bytes that may have been damaged, before they are used.
    bool intact() const noexcept;

  private:
    // How much of an escape sequence has been read.
    enum Escape : std::uint8_t {
        NO_ESCAPE,
        AFTER_ESC,
        AFTER_PAREN,
        AFTER_DOLLAR,
        AFTER_DOLLAR_PAREN
    };

    static constexpr int MORE = -1; // of get_shift: the designator goes on
    int get_shift(std::uint8_t b) noexcept;

    std::uint64_t position_ = 0;   // input bytes taken before this call
    std::uint64_t started_at_ = 0; // of the escape or the row byte in hand
    int state_ = SHIFT_ASCII;
    int row_ = -1; // a row byte waiting for its column
    Escape escape_ = NO_ESCAPE;
    detail::Kernels kernels_;
    detail::Overflow overflow_;
    Fault fault_;
};

} // namespace big5cns

#endif
