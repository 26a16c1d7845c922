// SPDX-License-Identifier: BSD-2-Clause
// The programs' shell run in memory, for tests and fuzzers: input handed
// over in reads of chosen sizes, with the bytes after each read poisoned,
// and the output and messages caught in strings.
#ifndef BIG5CNS_TESTS_MEMORY_IO_H
#define BIG5CNS_TESTS_MEMORY_IO_H

#include "big5tocns_stream.h"
#include "byteio.h"
#include "cnstobig5_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace big5cns::test {

// Bytes in memory, handed out in reads of the sizes given, the last size
// again and again. After each read, the buffer's bytes past it are
// poisoned, from a cycle of bytes that completes a unit of every kind (a
// pair in either plane, the rest of each designator, a Big5 trail); each
// read starts the cycle one byte further on, from `phase` at the first, so
// that a look past the bytes read changes the output whatever the state.
class MemorySource final : public io::Source {
  public:
    MemorySource(const std::string& data, std::vector<std::size_t> reads = {SIZE_MAX},
                 std::size_t phase = 0)
        : data_(data), reads_(std::move(reads)), phase_(phase) {}
    long read(std::uint8_t* buf, std::size_t cap) override;

    static std::size_t poison_cycle();

  private:
    const std::string& data_;
    std::vector<std::size_t> reads_;
    std::size_t phase_;
    std::size_t at_ = 0;
    std::size_t count_ = 0;
};

class StringSink final : public io::Sink {
  public:
    long write(const std::uint8_t* buf, std::size_t n) override;
    std::string bytes;
};

// What the shell gave.
struct Captured {
    std::string out;
    std::string err;
    int status;
};

// Runs the shell with converter on input from source, `name` in messages.
template <class Converter>
Captured run_on(Converter converter, io::Source& source, const char* name = "filter") {
    StringSink output, errors;
    io::begin(source, true, output, errors, name);
    const int status = io::convert_all(converter);
    return {std::move(output.bytes), std::move(errors.bytes), status};
}

// The same on input handed over at most `chunk` bytes a read.
template <class Converter>
Captured run_on_memory(Converter converter, const std::string& input, std::size_t chunk = SIZE_MAX,
                       const char* name = "filter") {
    MemorySource source(input, {chunk});
    return run_on(converter, source, name);
}

} // namespace big5cns::test

#endif
