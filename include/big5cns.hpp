// SPDX-License-Identifier: BSD-2-Clause
// big5cns: the C interface of big5cns.h for C++17, inline over it. A
// stream object holds its big5cns_stream by value, so that its size and
// layout are those of the C interface, and nothing of the library's own
// classes reaches the program.
//
//     big5cns::CNStoBig5Stream stream;
//     Result r = stream.convert(in, in_size, out, out_size);
//     // r.taken, r.given; on Status::fault, stream.fault() says what and where
//
// Offered: both directions, input and output of any size, faults with
// their offsets, copies that go on as the original would. Not offered: the
// single-code mappings and the tables, which are not part of the interface.
#ifndef BIG5CNS_HPP
#define BIG5CNS_HPP

#include "big5cns.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

enum class Status : std::int32_t {
    ok = BIG5CNS_OK,                   // every input byte given was taken
    output_full = BIG5CNS_OUTPUT_FULL, // the output span is full; call again with more room
    fault = BIG5CNS_FAULT,             // a fault of the input; fault() says what, call again
    invalid_call =
        BIG5CNS_INVALID_CALL, // refused: a NULL span with room, or convert while finishing
};

enum class FaultKind : std::int32_t {
    none = BIG5CNS_NO_FAULT,
    incomplete_hanzi = BIG5CNS_INCOMPLETE_HANZI, // the input ended after a lead byte or a row byte
    invalid_escape = BIG5CNS_INVALID_ESCAPE, // an ESC that begins no designator, or cut by the end
};

struct Fault {
    FaultKind kind = FaultKind::none;
    std::uint64_t offset = 0; // of its first byte, counted from the start of the text
};

// What one call did: bytes taken from the input, bytes given to the output.
struct Result {
    std::size_t taken;
    std::size_t given;
    Status status;
};

enum class Direction : std::int32_t {
    big5_to_cns = BIG5CNS_BIG5_TO_CNS,
    cns_to_big5 = BIG5CNS_CNS_TO_BIG5,
};

// The text of a fault as the programs print it.
inline const char* fault_message(FaultKind kind) noexcept {
    return big5cns_fault_message(static_cast<big5cns_fault_kind>(kind));
}

// A stream in one direction, fed in chunks of any size.
template <Direction D> class Stream {
  public:
    Stream() noexcept { big5cns_init(&stream_, static_cast<big5cns_direction>(D)); }

    // Converts as much of in as out has room for. Bytes of out past those
    // given may have been written to.
    Result convert(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                   std::size_t out_size) noexcept {
        const unsigned char* i = in;
        unsigned char* o = out;
        std::size_t in_left = in_size, out_left = out_size;
        const big5cns_status s = big5cns_convert(&stream_, &i, &in_left, &o, &out_left);
        return {in_size - in_left, out_size - out_left, static_cast<Status>(s)};
    }

    // Ends the text: gives output_full until all of it fits, then fault
    // once if the input ended inside a unit, then ok. After ok the stream
    // starts a new text.
    Result finish(std::uint8_t* out, std::size_t out_size) noexcept {
        unsigned char* o = out;
        std::size_t out_left = out_size;
        const big5cns_status s = big5cns_finish(&stream_, &o, &out_left);
        return {0, out_size - out_left, static_cast<Status>(s)};
    }

    // The fault that the last call reported.
    Fault fault() const noexcept {
        const big5cns_fault f = big5cns_last_fault(&stream_);
        return {static_cast<FaultKind>(f.kind), f.offset};
    }

  private:
    big5cns_stream stream_;
};

using Big5toCNSStream = Stream<Direction::big5_to_cns>;
using CNStoBig5Stream = Stream<Direction::cns_to_big5>;

// The library's version, which may be newer than BIG5CNS_VERSION.
inline const char* version() noexcept {
    return big5cns_version();
}

} // namespace big5cns

#endif
