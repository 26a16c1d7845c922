// SPDX-License-Identifier: BSD-2-Clause
// The byte I/O of both filters: standard input read in large chunks,
// standard output gathered into a buffer, the program's messages on
// standard error, and the shell that runs a stream over them.
//
// Output is flushed before every read, so a pipe that delivers a character
// at a time sees its conversion at once, while a file is still converted in
// large chunks. A failed write is reported and ends the program at once; a
// failed read ends the input and is reported by finish().
#ifndef BIG5CNS_BYTEIO_H
#define BIG5CNS_BYTEIO_H

#include "converter.h"

#include <cstddef>
#include <cstdint>

namespace big5cns::io {

// Where input comes from. read() gives a count > 0, 0 at end of input, or a
// negated errno value.
class Source {
  public:
    virtual ~Source() = default;
    virtual long read(std::uint8_t* buf, std::size_t cap) = 0;
};

// Where output goes. write() gives a count > 0 or a negated errno value.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual long write(const std::uint8_t* buf, std::size_t n) = 0;
};

// A file descriptor: EINTR is retried and EAGAIN waited out with poll(2).
class FdSource final : public Source {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    long read(std::uint8_t* buf, std::size_t cap) override;

  private:
    int fd_;
};

class FdSink final : public Sink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    long write(const std::uint8_t* buf, std::size_t n) override;

  private:
    int fd_;
};

// A chunk of input, what one read gave, valid until the next read.
struct Chunk {
    const std::uint8_t* data;
    std::size_t size;
    explicit operator bool() const { return size > 0; }
};

class Input {
  public:
    static constexpr std::size_t CAPACITY = 128 * 1024;

    // The next chunk; an empty one at end of input or after a failed read,
    // and from then on, whatever the source would say. Flushes the output
    // first where a read may wait, so that everything so far is out
    // before it waits.
    Chunk read();

    int error() const { return error_; }
    // may_wait: whether a read may wait; a regular file's never does.
    void reset(Source& source, bool may_wait = true);

  private:
    Source* source_ = nullptr;
    bool may_wait_ = true;
    bool ended_ = false;
    int error_ = 0;
};

class Output {
  public:
    static constexpr std::size_t CAPACITY = 256 * 1024;

    // Room for at least n bytes (n <= CAPACITY) at the returned cursor,
    // room() in all; commit() the cursor after the bytes written there.
    std::uint8_t* reserve(std::size_t n) {
        if (room() < n) flush();
        return pos_;
    }
    std::size_t room() const { return static_cast<std::size_t>(limit_ - pos_); }
    void commit(std::uint8_t* cursor) { pos_ = cursor; }

    void flush();
    void reset(Sink& sink);

  private:
    Sink* sink_ = nullptr;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* pos_ = nullptr;
    std::uint8_t* limit_ = nullptr;
};

extern Input in;
extern Output out;

// Readies the streams: input from source (may_wait: whether a read may
// wait), output to sink, messages to errors, named name.
void begin(Source& source, bool may_wait, Sink& sink, Sink& errors, const char* name);

// Readies the standard streams, after refusing an input that is also the
// output; argv[0] names the program in messages, fallback when it is
// missing or empty.
void start(char** argv, const char* fallback);

// "name: what\n", or "name: what: detail\n", on standard error.
void complain(const char* what, const char* detail = nullptr);

// The output so far, then the fault's message.
void report(const detail::Fault& fault);

// Room the shell keeps free for a call of a stream: enough for its bulk
// loop to run on for many blocks at a call.
inline constexpr std::size_t STREAM_ROOM = 4096;

// Calls step, a call of stream into the output's room, until it gives ok:
// flushing when the output is full, reporting each fault.
template <class Stream, class Step> void drive(Stream& stream, Step step) {
    for (;;) {
        std::uint8_t* o = out.reserve(STREAM_ROOM);
        detail::Result r = step(o, out.room());
        out.commit(o + r.given);
        if (r.status == detail::Status::ok) return;
        if (r.status == detail::Status::output_full) out.flush();
        if (r.status == detail::Status::fault) report(stream.fault());
    }
}

// Converts a chunk through stream into the output, until it has taken it all.
template <class Stream> void convert(Stream& stream, Chunk chunk) {
    const std::uint8_t* p = chunk.data;
    const std::uint8_t* const end = chunk.data + chunk.size;
    drive(stream, [&](std::uint8_t* o, std::size_t room) {
        detail::Result r = stream.convert(p, static_cast<std::size_t>(end - p), o, room);
        p += r.taken;
        return r;
    });
}

// Ends the stream into the output, and reports a fault at its end.
template <class Stream> void finish_stream(Stream& stream) {
    drive(stream, [&](std::uint8_t* o, std::size_t room) { return stream.finish(o, room); });
}

// Flushes the output and reports a failed read; gives the exit status.
int finish();

// Converts the whole input through converter into the output, and ends
// it; gives the exit status.
template <class Converter> int convert_all(Converter& converter) {
    while (Chunk chunk = in.read()) convert(converter, chunk);
    finish_stream(converter); // the end of the text, then a unit left over
    return finish();
}

// A program: standard input to standard output through a Converter.
template <class Converter> int run_filter(char** argv, const char* name) {
    start(argv, name);
    Converter converter;
    return convert_all(converter);
}

} // namespace big5cns::io

#endif
