// The byte I/O of both filters: standard input read into a large buffer and
// taken a byte at a time, standard output gathered into a buffer, and the
// program's messages on standard error.
//
// Output is flushed before every read, so a pipe that delivers a character
// at a time sees its conversion at once, while a file is still converted in
// large blocks. A failed write is reported and ends the program at once; a
// failed read ends the input and is reported by finish().
#ifndef BIG5CNS_BYTEIO_H
#define BIG5CNS_BYTEIO_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace big5cns::io {

inline constexpr int END = -1; // what get() gives at end of input

// Where input comes from. read() gives a count > 0, 0 at end of input, or a
// negated errno value. Standard input in a program; memory in tests.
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

// Bytes in memory, handed out at most `chunk` at a time.
class MemorySource final : public Source {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size, std::size_t chunk = SIZE_MAX)
        : data_(data), left_(size), chunk_(chunk) {}
    long read(std::uint8_t* buf, std::size_t cap) override;

  private:
    const std::uint8_t* data_;
    std::size_t left_;
    std::size_t chunk_;
};

class StringSink final : public Sink {
  public:
    long write(const std::uint8_t* buf, std::size_t n) override;
    std::string bytes;
};

class Input {
  public:
    static constexpr std::size_t CAPACITY = 128 * 1024;

    int get() { return pos_ < end_ ? *pos_++ : refill(); }

    // The buffered bytes not yet taken, for code that converts them in bulk
    // and then says how far it got.
    const std::uint8_t* buffered() const { return pos_; }
    const std::uint8_t* buffered_end() const { return end_; }
    void skip_to(const std::uint8_t* p) { pos_ = p; }

    int error() const { return error_; }
    void reset(Source& source);

  private:
    int refill();

    Source* source_ = nullptr;
    const std::uint8_t* pos_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool ended_ = false;
    int error_ = 0;
};

class Output {
  public:
    static constexpr std::size_t CAPACITY = 256 * 1024;

    // Room for n bytes (n <= CAPACITY) at the returned cursor; commit() the
    // cursor after the bytes written there.
    std::uint8_t* reserve(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - pos_) < n) flush();
        return pos_;
    }
    void commit(std::uint8_t* cursor) { pos_ = cursor; }

    void put(std::uint8_t byte) { *reserve(1) = byte, ++pos_; }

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

// The streams a program runs on, for tests that drive it in memory.
struct Streams {
    Source* in;
    Sink* out;
    Sink* err;
};

// Streams for the next start(); nullptr for the standard ones.
void use_streams(const Streams* streams);

// Readies the streams; argv[0] names the program in messages, fallback
// when it is missing or empty.
void start(char** argv, const char* fallback);

// "name: what\n", or "name: what: detail\n", on standard error.
void complain(const char* what, const char* detail = nullptr);

// Flushes the output and reports a failed read; gives the exit status.
int finish();

// What a program's main gave when run on memory.
struct Captured {
    std::string out;
    std::string err;
    int status;
};

// Runs a program's main (built under another name) on input from source,
// with `name` as argv[0].
Captured run_on(int (*entry)(int, char**), Source& source, const char* name = "filter");

// The same on input handed over at most `chunk` bytes a read.
Captured run_on_memory(int (*entry)(int, char**), const std::string& input,
                       std::size_t chunk = SIZE_MAX, const char* name = "filter");

} // namespace big5cns::io

#endif
