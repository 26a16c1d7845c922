// SPDX-License-Identifier: BSD-2-Clause
// What the stream converters of both directions share, beside the types of
// the public interface: which code path they run, and the bytes of a unit
// that did not fit.
#ifndef BIG5CNS_STREAM_H
#define BIG5CNS_STREAM_H

#include "big5cns.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace big5cns {

// The code path a stream runs. plain is the byte loop that defines the
// behaviour; the others give the same bytes faster: avx2 with AVX2 blocks,
// avx512 with AVX-512 blocks too where a direction has them. A path the
// processor lacks runs as fastest.
enum class Path { fastest, plain, avx2, avx512 };

// Whether this processor can run the path.
bool path_available(Path path) noexcept;

namespace detail {

// What a stream's bulk path runs, by its path and this processor. Bytes,
// not bools, so that a stream whose bytes were damaged can be checked.
struct Kernels {
    std::uint8_t bulk = 0;   // any path but the byte loop alone
    std::uint8_t avx2 = 0;   // AVX2 blocks
    std::uint8_t avx512 = 0; // AVX-512 blocks, where a direction has them

    // Whether each is 0 or 1, and this processor runs what is chosen.
    bool runnable() const noexcept;
};

Kernels kernels_for(Path path) noexcept;

// The bytes of a unit that did not fit in the caller's output span, handed
// out at the next call before anything else.
class Overflow {
  public:
    bool empty() const noexcept { return at_ == size_; }

    // Whether what is held lies within the bytes.
    bool intact() const noexcept { return at_ <= size_ && size_ <= sizeof bytes_; }

    // Copies what fits to o; true if nothing is left over.
    bool drain(std::uint8_t*& o, const std::uint8_t* end) noexcept {
        while (at_ < size_ && o < end) *o++ = bytes_[at_++];
        return empty();
    }

    // The n bytes of a unit (n <= 8) at o, keeping what does not fit.
    void put(const std::uint8_t* unit, std::size_t n, std::uint8_t*& o,
             const std::uint8_t* end) noexcept {
        std::size_t fit = static_cast<std::size_t>(end - o) < n ? end - o : n;
        if (fit > 0) std::memcpy(o, unit, fit); // o may be null, with no room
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

// Whether a fault read back from a stream's bytes is one of the kinds.
inline bool intact(const Fault& fault) noexcept {
    return fault.kind >= FaultKind::none && fault.kind <= FaultKind::invalid_escape;
}

} // namespace detail

} // namespace big5cns

#endif
