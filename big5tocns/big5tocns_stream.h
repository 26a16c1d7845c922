// SPDX-License-Identifier: BSD-2-Clause
// Big5 text to the CNS text stream, fed in chunks of any size.
//
// The object holds all the state between calls: the state of the last
// designator written, a lead byte whose trail has not arrived, and the
// bytes of a unit that did not fit in the output. Nothing is allocated.
// The output for any cutting of the input, and of the output room, is the
// output for the whole input at once.
#ifndef BIG5CNS_BIG5TOCNS_STREAM_H
#define BIG5CNS_BIG5TOCNS_STREAM_H

#include "codespace.h"
#include "stream.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

class Big5toCNSConverter {
  public:
    explicit Big5toCNSConverter(Path path = Path::fastest) noexcept;

    // Converts as much of in as out has room for. Bytes of out past those
    // given may have been written to. Never reports a fault: a lead byte
    // at the end of in waits for its trail in the next call.
    Result convert(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                   std::size_t out_size) noexcept;

    // Ends the stream: what is left of the output, then ESC ( B if the
    // stream is in a plane. Gives output_full until all of it fits; then
    // fault once if a lead byte was left without its trail (it is dropped),
    // and ok from then on.
    Result finish(std::uint8_t* out, std::size_t out_size) noexcept;

    // The fault that the last call reported.
    Fault fault() const noexcept { return fault_; }

    // The state of the last designator written.
    int shift_state() const noexcept { return state_; }

    // Whether every member holds a value that the calls can make: what is
    // asked of bytes that may have been damaged, before they are used.
    bool intact() const noexcept;

  private:
    void put_pair(std::uint8_t lead, std::uint8_t trail, std::uint8_t*& o,
                  const std::uint8_t* end) noexcept;

    std::uint64_t position_ = 0; // input bytes taken before this call
    std::uint64_t lead_at_ = 0;
    int state_ = SHIFT_ASCII;
    int lead_ = -1; // a lead byte waiting for its trail
    detail::Kernels kernels_;
    std::uint8_t closed_ = 0; // finish() has written the end
    detail::Overflow overflow_;
    Fault fault_;
};

} // namespace big5cns

#endif
