// SPDX-License-Identifier: BSD-2-Clause
// Big5 text to the CNS text stream, fed in chunks of any size. Beside what
// every converter keeps, this one keeps the state of the last designator
// written and a lead byte whose trail has not arrived.
#ifndef BIG5CNS_BIG5TOCNS_STREAM_H
#define BIG5CNS_BIG5TOCNS_STREAM_H

#include "codespace.h"
#include "stream.h"

namespace big5cns {

class Big5toCNSConverter : public detail::Converter {
  public:
    explicit Big5toCNSConverter(Path path = Path::fastest) noexcept : Converter(path) {}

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

    // Whether the bytes, which may have been damaged, hold what calls make.
    bool intact() const noexcept;

  private:
    void put_pair(std::uint8_t lead, std::uint8_t trail, detail::Call& c) noexcept;

    std::uint64_t lead_at_ = 0;
    int lead_ = -1;           // a lead byte waiting for its trail
    std::uint8_t closed_ = 0; // finish() has written the end
};

} // namespace big5cns

#endif
