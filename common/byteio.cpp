#include "big5cns/byteio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace big5cns::io {

Input in;
Output out;

namespace {

// Page-aligned: the kernel copies into and out of them much faster so.
alignas(4096) std::uint8_t input_buffer[Input::CAPACITY];
alignas(4096) std::uint8_t output_buffer[Output::CAPACITY];

const Streams* chosen_streams = nullptr;
Sink* error_sink = nullptr;
const char* program_name = "";

// Blocks until fd is ready; a failure shows up in the retried call.
void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

bool would_block(int e) {
    return e == EAGAIN || e == EWOULDBLOCK;
}

// Every byte, through short writes; false with errno set on failure.
bool write_all(Sink& sink, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        long done = sink.write(p, n);
        if (done <= 0) {
            errno = done < 0 ? static_cast<int>(-done) : EIO;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

long FdSource::read(std::uint8_t* buf, std::size_t cap) {
    for (;;) {
        ssize_t n = ::read(fd_, buf, cap);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (would_block(errno)) {
            wait_for(fd_, POLLIN);
            continue;
        }
        return -errno;
    }
}

long FdSink::write(const std::uint8_t* buf, std::size_t n) {
    for (;;) {
        ssize_t done = ::write(fd_, buf, n);
        if (done > 0) return done;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && would_block(errno)) {
            wait_for(fd_, POLLOUT);
            continue;
        }
        return done < 0 ? -errno : -EIO;
    }
}

long MemorySource::read(std::uint8_t* buf, std::size_t cap) {
    std::size_t n = left_ < cap ? left_ : cap;
    if (n > chunk_) n = chunk_;
    std::memcpy(buf, data_, n);
    data_ += n;
    left_ -= n;
    return static_cast<long>(n);
}

long StringSink::write(const std::uint8_t* buf, std::size_t n) {
    bytes.append(reinterpret_cast<const char*>(buf), n);
    return static_cast<long>(n);
}

void Input::reset(Source& source) {
    source_ = &source;
    ended_ = false;
    error_ = 0;
}

Block Input::read() {
    out.flush();
    if (ended_) return {input_buffer, 0};
    long n = source_->read(input_buffer, CAPACITY);
    if (n <= 0) {
        ended_ = true;
        error_ = static_cast<int>(-n);
        return {input_buffer, 0};
    }
    return {input_buffer, static_cast<std::size_t>(n)};
}

void Output::reset(Sink& sink) {
    sink_ = &sink;
    base_ = pos_ = output_buffer;
    limit_ = output_buffer + CAPACITY;
}

void Output::flush() {
    if (!write_all(*sink_, base_, static_cast<std::size_t>(pos_ - base_))) {
        complain("write error", std::strerror(errno));
        std::exit(1);
    }
    pos_ = base_;
}

void use_streams(const Streams* streams) {
    chosen_streams = streams;
}

void start(char** argv, const char* fallback) {
    static FdSource standard_input(STDIN_FILENO);
    static FdSink standard_output(STDOUT_FILENO);
    static FdSink standard_error(STDERR_FILENO);
    program_name = argv && argv[0] && argv[0][0] ? argv[0] : fallback;
    if (chosen_streams) {
        in.reset(*chosen_streams->in);
        out.reset(*chosen_streams->out);
        error_sink = chosen_streams->err;
    } else {
        in.reset(standard_input);
        out.reset(standard_output);
        error_sink = &standard_error;
    }
}

// One write per message where it fits, so that messages of processes that
// share standard error do not interleave.
void complain(const char* what, const char* detail) {
    const char* parts[] = {program_name,         ": ", what, detail ? ": " : "",
                           detail ? detail : "", "\n"};
    std::uint8_t line[1024];
    std::size_t used = 0;
    for (const char* part : parts) {
        std::size_t n = std::strlen(part);
        if (used + n > sizeof line) {
            write_all(*error_sink, line, used); // a failure here has nowhere to go
            used = 0;
            if (n > sizeof line) {
                write_all(*error_sink, reinterpret_cast<const std::uint8_t*>(part), n);
                continue;
            }
        }
        std::memcpy(line + used, part, n);
        used += n;
    }
    write_all(*error_sink, line, used);
}

void report(const Fault& fault) {
    out.flush();
    complain(fault_message(fault.kind));
}

int finish() {
    out.flush();
    if (in.error() != 0) {
        complain("read error", std::strerror(in.error()));
        return 1;
    }
    return 0;
}

Captured run_on(int (*entry)(int, char**), Source& source, const char* name) {
    StringSink output, errors;
    Streams streams{&source, &output, &errors};
    use_streams(&streams);
    std::string argv0(name);
    char* argv[] = {argv0.data(), nullptr};
    int status = entry(1, argv);
    use_streams(nullptr);
    return {std::move(output.bytes), std::move(errors.bytes), status};
}

Captured run_on_memory(int (*entry)(int, char**), const std::string& input, std::size_t chunk,
                       const char* name) {
    MemorySource source(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), chunk);
    return run_on(entry, source, name);
}

} // namespace big5cns::io
