// SPDX-License-Identifier: BSD-2-Clause
#include "byteio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace big5cns::io {

Input in;
Output out;

namespace {

// The two buffers, page-aligned (the kernel copies into and out of them
// much faster so), each between pages that fault when touched, so that a
// read or a write past either one stops the program at once.
struct Buffers {
    std::uint8_t* input;
    std::uint8_t* output;
};

Buffers map_buffers() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto round = [page](std::size_t n) { return (n + page - 1) / page * page; };
    const std::size_t in_size = round(Input::CAPACITY), out_size = round(Output::CAPACITY);
    void* base = mmap(nullptr, page + in_size + page + out_size + page, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::uint8_t* input = nullptr;
    std::uint8_t* output = nullptr;
    if (base != MAP_FAILED) {
        input = static_cast<std::uint8_t*>(base) + page;
        output = input + in_size + page;
    }
    if (!input || mprotect(input, in_size, PROT_READ | PROT_WRITE) != 0 ||
        mprotect(output, out_size, PROT_READ | PROT_WRITE) != 0) {
        complain("cannot map buffers", std::strerror(errno));
        std::exit(1);
    }
    return {input, output};
}

const Buffers& buffers() {
    static const Buffers mapped = map_buffers();
    return mapped;
}

Sink* error_sink = nullptr;
const char* program_name = "";

// Waits until fd is ready; false, with errno set, if poll fails. Without
// poll nothing can be waited for, so that is the read or write error.
bool wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    for (;;) {
        if (poll(&p, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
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
        if (would_block(errno) && wait_for(fd_, POLLIN)) continue;
        return -errno;
    }
}

long FdSink::write(const std::uint8_t* buf, std::size_t n) {
    for (;;) {
        ssize_t done = ::write(fd_, buf, n);
        if (done > 0) return done;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && would_block(errno) && wait_for(fd_, POLLOUT)) continue;
        return done < 0 ? -errno : -EIO;
    }
}

void Input::reset(Source& source, bool may_wait) {
    source_ = &source;
    may_wait_ = may_wait;
    ended_ = false;
    error_ = 0;
}

Chunk Input::read() {
    if (may_wait_) out.flush();
    std::uint8_t* const buffer = buffers().input;
    if (ended_) return {buffer, 0};
    long n = source_->read(buffer, CAPACITY);
    if (n <= 0) {
        ended_ = true;
        error_ = static_cast<int>(-n);
        return {buffer, 0};
    }
    return {buffer, static_cast<std::size_t>(n)};
}

void Output::reset(Sink& sink) {
    sink_ = &sink;
    base_ = pos_ = buffers().output;
    limit_ = base_ + CAPACITY;
}

void Output::flush() {
    if (!write_all(*sink_, base_, static_cast<std::size_t>(pos_ - base_))) {
        complain("write error", std::strerror(errno));
        std::exit(1);
    }
    pos_ = base_;
}

namespace {

// Whether standard input, i, is a regular file that is also standard
// output, with input left to read: the output would be read again, without
// end.
bool input_is_output(const struct stat& i) {
    struct stat o;
    if (!S_ISREG(i.st_mode) || fstat(STDOUT_FILENO, &o) != 0 || !S_ISREG(o.st_mode)) return false;
    if (i.st_dev != o.st_dev || i.st_ino != o.st_ino) return false;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return at >= 0 && at < i.st_size;
}

// A pipe of 1 MiB, where the system allows it: fewer and larger reads and
// writes, and fewer switches between the programs of a pipeline. Nothing
// changes if it is refused.
void widen_pipe(int fd) {
#if defined(F_SETPIPE_SZ)
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    (void)fd;
#endif
}

} // namespace

void start(char** argv, const char* fallback) {
    static FdSource standard_input(STDIN_FILENO);
    static FdSink standard_output(STDOUT_FILENO);
    static FdSink standard_error(STDERR_FILENO);
    program_name = argv && argv[0] && argv[0][0] ? argv[0] : fallback;
    error_sink = &standard_error;
    struct stat i {};
    fstat(STDIN_FILENO, &i); // a failure leaves it no regular file, which is all that is asked
    if (input_is_output(i)) {
        complain("input file is output file");
        std::exit(1);
    }
    widen_pipe(STDIN_FILENO);
    widen_pipe(STDOUT_FILENO);
    // From a regular file the output goes out in whole buffers: fewer and
    // larger writes, and no wait for the reads to give way to.
    begin(standard_input, !S_ISREG(i.st_mode), standard_output, standard_error, program_name);
}

void begin(Source& source, bool may_wait, Sink& sink, Sink& errors, const char* name) {
    program_name = name;
    error_sink = &errors;
    in.reset(source, may_wait);
    out.reset(sink);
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

void report(const detail::Fault& fault) {
    out.flush();
    complain(detail::message_of(fault.kind));
}

int finish() {
    out.flush();
    if (in.error() != 0) {
        complain("read error", std::strerror(in.error()));
        return 1;
    }
    return 0;
}

} // namespace big5cns::io
