// SPDX-License-Identifier: BSD-2-Clause
// Big5 text to the CNS text stream, fed in chunks of any size. It never
// reports a fault from convert: a lead byte at the end of a chunk waits for
// its trail in the next. finish writes ESC ( B if the stream is in a plane,
// and reports a lead byte left over.
#ifndef BIG5CNS_BIG5TOCNS_STREAM_H
#define BIG5CNS_BIG5TOCNS_STREAM_H

#include "codespace.h"
#include "converter.h"

namespace big5cns {

// What waits between calls: a lead byte whose trail has not arrived.
struct Big5toCNSPending {
    std::uint64_t lead_at = 0; // its position
    int lead = -1;
    std::uint8_t closed = 0; // finish has written the end

    // The fault of what waits, at the end of the input, and drops it.
    detail::Fault drop_unfinished() noexcept {
        const detail::Fault f = lead >= 0
                                    ? detail::Fault{detail::FaultKind::incomplete_hanzi, lead_at}
                                    : detail::Fault{};
        lead = -1;
        return f;
    }
    bool intact() const noexcept { return lead >= -1 && lead <= 0xFF && closed <= 1; }
    // Whether input of n > 0 bytes from in gives output before it ends:
    // an ASCII byte gives itself, and a lead byte takes any byte after it
    // as its trail.
    bool gives_output(const std::uint8_t* in, std::size_t n, ShiftState) const noexcept {
        return lead >= 0 || n > 1 || in[0] < 0x80;
    }
};

using Big5toCNSConverter = StreamConverter<Big5toCNSPending>;

template <> detail::Result Big5toCNSConverter::convert_rest(detail::Call& c) noexcept;
template <> detail::Result Big5toCNSConverter::finish_rest(detail::Call& c) noexcept;

} // namespace big5cns

#endif
