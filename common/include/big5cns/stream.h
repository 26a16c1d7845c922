// SPDX-License-Identifier: BSD-2-Clause
// What the streaming converters of both directions share: how a call ends,
// the faults of the input they report, and which code path they run.
#ifndef BIG5CNS_STREAM_H
#define BIG5CNS_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace big5cns {

enum class Status {
    ok,          // every input byte given was taken
    output_full, // the output span is full; call again with more room
    fault,       // a fault of the input was found; fault() says what, call again to go on
};

enum class FaultKind {
    none,
    incomplete_hanzi, // the input ended after a Big5 lead byte or a row byte
    invalid_escape,   // an ESC that begins no designator, or the input ended inside one
};

struct Fault {
    FaultKind kind = FaultKind::none;
    std::uint64_t offset = 0; // of its first byte, counted from the start of the stream
};

// What one call did: bytes taken from the input, bytes given to the output.
struct Result {
    std::size_t taken;
    std::size_t given;
    Status status;
};

// The code path a stream runs. plain is the byte loop that defines the
// behaviour; the others give the same bytes faster: avx2 with AVX2 blocks,
// avx512 with AVX-512 blocks too where a direction has them. A path the
// processor lacks runs as fastest.
enum class Path { fastest, plain, avx2, avx512 };

// Whether this processor can run the path.
bool path_available(Path path) noexcept;

// The text of a fault as the programs print it.
const char* fault_message(FaultKind kind) noexcept;

namespace detail {

// What a stream's bulk path runs, by its path and this processor.
struct Kernels {
    bool bulk = false;   // any path but the byte loop alone
    bool avx2 = false;   // AVX2 blocks
    bool avx512 = false; // AVX-512 blocks, where a direction has them
};

Kernels kernels_for(Path path) noexcept;

// The bytes of a unit that did not fit in the caller's output span, handed
// out at the next call before anything else.
class Overflow {
  public:
    bool empty() const noexcept { return at_ == size_; }

    // Copies what fits to o; true if nothing is left over.
    bool drain(std::uint8_t*& o, const std::uint8_t* end) noexcept {
        while (at_ < size_ && o < end) *o++ = bytes_[at_++];
        return empty();
    }

    // The n bytes of a unit (n <= 8) at o, keeping what does not fit.
    void put(const std::uint8_t* unit, std::size_t n, std::uint8_t*& o,
             const std::uint8_t* end) noexcept {
        std::size_t fit = static_cast<std::size_t>(end - o) < n ? end - o : n;
        std::memcpy(o, unit, fit);
        o += fit;
        std::memcpy(bytes_, unit + fit, n - fit);
        at_ = 0;
        size_ = static_cast<std::uint8_t>(n - fit);
    }

  private:
    std::uint8_t bytes_[8] = {};
    std::uint8_t at_ = 0;
    std::uint8_t size_ = 0;
};

} // namespace detail

} // namespace big5cns

#endif
