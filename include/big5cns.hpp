// SPDX-License-Identifier: BSD-2-Clause
// big5cns: the C interface of big5cns.h for C++17, inline over it; the
// comments in big5cns.h are the reference for what each call does. A
// stream object holds its big5cns_stream by value, so that its size and
// layout are those of the C interface, and nothing of the library's own
// classes reaches the program.
//
//     // A whole text at once:
//     big5cns::Conversion<std::string> c = big5cns::convert(big5cns::Direction::big5_to_cns, text);
//     // c.out; c.faults, c.first_fault
//
//     // Or in chunks:
//     big5cns::CNStoBig5Stream stream;
//     big5cns::Result r = stream.convert(in, in_size, out, out_size);
//     // r.taken, r.given; on Status::fault, stream.fault() says what and where
//
// Offered: both directions, chosen when compiling (Big5toCNSStream,
// CNStoBig5Stream) or when running (AnyStream), input and output of any
// size as pointer and size, std::string_view and char, or std::span in
// C++20; faults with their offsets; copies that go on as the original
// would; one call for a whole std::string or std::vector. Not offered: the
// single-code mappings and the tables, which are not part of the interface.
#ifndef BIG5CNS_HPP
#define BIG5CNS_HPP

#include "big5cns.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#if __cplusplus >= 202002L && __has_include(<span>)
#include <span>
#define BIG5CNS_HAS_SPAN 1
#endif

namespace big5cns {

enum class Status : std::int32_t {
    ok = BIG5CNS_OK, // every input byte given was taken
    output_full =
        BIG5CNS_OUTPUT_FULL, // the output is full to its last byte; call again with more room
    fault = BIG5CNS_FAULT,   // a fault of the input; fault() says what, call again
    invalid_call = BIG5CNS_INVALID_CALL, // refused, and refused again if repeated: see big5cns.h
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
[[nodiscard]] inline const char* fault_message(FaultKind kind) noexcept {
    return big5cns_fault_message(static_cast<big5cns_fault_kind>(kind));
}

// The most output that in_size bytes of input can give, as
// big5cns_output_bound: a whole text, or one call and the finish after it.
[[nodiscard]] inline std::size_t output_bound(Direction direction, std::size_t in_size) noexcept {
    return big5cns_output_bound(static_cast<big5cns_direction>(direction), in_size);
}

// A stream in the direction given when it is made, fed in chunks of any
// size. Nothing is written past the bytes given.
class AnyStream {
  public:
    explicit AnyStream(Direction direction) noexcept {
        (void)big5cns_init(&stream_, static_cast<big5cns_direction>(direction));
    }

    // Converts as much of in as out has room for (taken and given say how
    // much). ok: all of in taken, and all that its whole units give given.
    [[nodiscard]] Result convert(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                                 std::size_t out_size) noexcept {
        const unsigned char* i = in;
        unsigned char* o = out;
        std::size_t in_left = in_size, out_left = out_size;
        const big5cns_status s = big5cns_convert(&stream_, &i, &in_left, &o, &out_left);
        return {in_size - in_left, out_size - out_left, static_cast<Status>(s)};
    }

    // The same, from text to chars.
    [[nodiscard]] Result convert(std::string_view in, char* out, std::size_t out_size) noexcept {
        return convert(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                       reinterpret_cast<std::uint8_t*>(out), out_size);
    }

    // Ends the text: gives output_full until all of it fits, then fault
    // once if the input ended inside a unit, then ok. After ok the stream
    // starts a new text. Until ok, convert is refused.
    [[nodiscard]] Result finish(std::uint8_t* out, std::size_t out_size) noexcept {
        unsigned char* o = out;
        std::size_t out_left = out_size;
        const big5cns_status s = big5cns_finish(&stream_, &o, &out_left);
        return {0, out_size - out_left, static_cast<Status>(s)};
    }

    // The same, to chars.
    [[nodiscard]] Result finish(char* out, std::size_t out_size) noexcept {
        return finish(reinterpret_cast<std::uint8_t*>(out), out_size);
    }

#ifdef BIG5CNS_HAS_SPAN
    // The same over spans.
    [[nodiscard]] Result convert(std::span<const std::uint8_t> in,
                                 std::span<std::uint8_t> out) noexcept {
        return convert(in.data(), in.size(), out.data(), out.size());
    }
    [[nodiscard]] Result finish(std::span<std::uint8_t> out) noexcept {
        return finish(out.data(), out.size());
    }
#endif

    // The fault that the last call reported; none after any other call.
    [[nodiscard]] Fault fault() const noexcept {
        const big5cns_fault f = big5cns_last_fault(&stream_);
        return {static_cast<FaultKind>(f.kind), f.offset};
    }

  private:
    big5cns_stream stream_;
};

// A stream in a direction chosen when compiling.
template <Direction D> class Stream : public AnyStream {
  public:
    Stream() noexcept : AnyStream(D) {}
};

using Big5toCNSStream = Stream<Direction::big5_to_cns>;
using CNStoBig5Stream = Stream<Direction::cns_to_big5>;

#ifdef __cpp_exceptions
// A whole text converted: its output, and the faults of its input.
template <class Bytes> struct Conversion {
    Bytes out;
    std::uint64_t faults = 0; // how many
    Fault first_fault;        // the first of them; kind none if there were none
};

namespace detail {
template <class Bytes>
Conversion<Bytes> convert_whole(Direction direction, const void* in, std::size_t in_size) {
    const auto d = static_cast<big5cns_direction>(direction);
    Conversion<Bytes> c;
    const std::size_t bound = big5cns_output_bound(d, in_size);
    if (bound == 0 && in_size > 0) throw std::bad_alloc(); // no such size, or no such direction
    c.out.resize(bound);
    big5cns_result r;
    const big5cns_status s =
        big5cns_convert_buffer(d, static_cast<const unsigned char*>(in), in_size,
                               reinterpret_cast<unsigned char*>(c.out.data()), c.out.size(), &r);
    if (s == BIG5CNS_INVALID_CALL) throw std::bad_alloc();
    c.out.resize(r.written);
    c.faults = r.faults;
    c.first_fault = {static_cast<FaultKind>(r.first_fault.kind), r.first_fault.offset};
    return c;
}
} // namespace detail

// One call for a whole text, its end included, as big5cns_convert_buffer;
// throws std::bad_alloc where the output cannot be had. (Built with
// exceptions only.)
[[nodiscard]] inline Conversion<std::string> convert(Direction direction, std::string_view in) {
    return detail::convert_whole<std::string>(direction, in.data(), in.size());
}
[[nodiscard]] inline Conversion<std::vector<std::uint8_t>>
convert(Direction direction, const std::vector<std::uint8_t>& in) {
    return detail::convert_whole<std::vector<std::uint8_t>>(direction, in.data(), in.size());
}
#endif

// The library's version, which may be newer than BIG5CNS_VERSION, and as
// a number to compare with BIG5CNS_VERSION_NUMBER.
[[nodiscard]] inline const char* version() noexcept {
    return big5cns_version();
}
[[nodiscard]] inline std::uint32_t version_number() noexcept {
    return big5cns_version_number();
}

} // namespace big5cns

#endif
