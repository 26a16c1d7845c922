// SPDX-License-Identifier: BSD-2-Clause
// The CNS text stream to Big5 text, fed in chunks of any size. Beside what
// every converter keeps, this one keeps the state of the last designator
// read, a row byte whose column has not arrived, and how much of an escape
// sequence has been read.
#ifndef BIG5CNS_CNSTOBIG5_STREAM_H
#define BIG5CNS_CNSTOBIG5_STREAM_H

#include "codespace.h"
#include "stream.h"

namespace big5cns {

class CNStoBig5Converter : public detail::Converter {
  public:
    explicit CNStoBig5Converter(Path path = Path::fastest) noexcept : Converter(path) {}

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

    // Whether the bytes, which may have been damaged, hold what calls make.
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

    std::uint64_t started_at_ = 0; // of the escape or the row byte in hand
    int row_ = -1;                 // a row byte waiting for its column
    Escape escape_ = NO_ESCAPE;
};

} // namespace big5cns

#endif
