// SPDX-License-Identifier: BSD-2-Clause
#include "memory_io.h"

#include <cstring>

namespace big5cns::test {

namespace {

// Each byte here starts, or goes on with, a unit of some kind: a row or a
// column in either plane and a Big5 trail (D ! G H @ B ( $), the rest of
// ESC ( B and of both plane designators, a lead byte, ESC itself.
constexpr std::uint8_t POISON[] = {'D', '!', 0x1B, '$',  '(', 'H', 0xA4, '@',  0x1B,
                                   '(', 'B', 'G',  0x1B, '$', '(', 'G',  0xC9, 'H'};

// Four times as far as the bulk paths read in one block, 64 bytes.
constexpr std::size_t POISONED = 256;

} // namespace

std::size_t MemorySource::poison_cycle() {
    return sizeof POISON;
}

long MemorySource::read(std::uint8_t* buf, std::size_t cap) {
    const std::size_t want = reads_[count_ < reads_.size() ? count_ : reads_.size() - 1];
    std::size_t n = data_.size() - at_;
    if (n > cap) n = cap;
    if (n > want) n = want;
    std::memcpy(buf, data_.data() + at_, n);
    at_ += n;
    const std::size_t start = phase_ + count_++;
    for (std::size_t k = 0; k < POISONED && n + k < cap; ++k)
        buf[n + k] = POISON[(start + k) % sizeof POISON];
    return static_cast<long>(n);
}

long StringSink::write(const std::uint8_t* buf, std::size_t n) {
    bytes.append(reinterpret_cast<const char*>(buf), n);
    return static_cast<long>(n);
}

} // namespace big5cns::test
