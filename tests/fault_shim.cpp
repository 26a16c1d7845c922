// SPDX-License-Identifier: BSD-2-Clause
// LD_PRELOAD shim that makes read(2) on standard input and write(2) on
// standard output misbehave on cue, for the fault tests.
//
// BIG5CNS_FAULT_READS and BIG5CNS_FAULT_WRITES each hold a script, one item
// for each successive call: a number N lets the call move at most N bytes;
// EINTR, EAGAIN, EIO, ENOSPC or EPIPE makes it fail so. An item ending in
// '*' holds for every call from then on. After the script, calls go through.
// A number 0 makes the call give end of input (or write nothing).
//
// BIG5CNS_STDERR_LOG names a file that gets the size of each write(2) to
// standard error, a line each.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Script {
    const char* next = nullptr; // the item for the next call
    bool loaded = false;
};

Script reads, writes;

struct Item {
    long limit = -1; // -1: no limit
    int error = 0;
};

int error_named(const char* s, std::size_t n) {
    struct Name {
        const char* name;
        int value;
    };
    const Name names[] = {
        {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EPIPE", EPIPE}};
    for (const auto& e : names)
        if (std::strlen(e.name) == n && std::strncmp(e.name, s, n) == 0) return e.value;
    return EINVAL;
}

Item take(Script& script, const char* variable) {
    if (!script.loaded) {
        script.next = std::getenv(variable);
        script.loaded = true;
    }
    Item item;
    if (!script.next || !*script.next) return item;
    const char* s = script.next;
    std::size_t n = std::strcspn(s, ",");
    bool forever = n > 0 && s[n - 1] == '*';
    std::size_t word = forever ? n - 1 : n;
    if (word > 0 && s[0] >= '0' && s[0] <= '9')
        item.limit = std::strtol(s, nullptr, 10);
    else
        item.error = error_named(s, word);
    if (!forever) script.next = s[n] ? s + n + 1 : s + n;
    return item;
}

// Carries out an item for a call of n bytes: false, with errno set, if the
// call is to fail; else n is cut to the item's limit.
bool apply(const Item& item, size_t& n) {
    if (item.error) return errno = item.error, false;
    if (item.limit >= 0 && n > static_cast<size_t>(item.limit)) n = static_cast<size_t>(item.limit);
    return true;
}

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fd == STDIN_FILENO && !apply(take(reads, "BIG5CNS_FAULT_READS"), n)) return -1;
    return next(fd, buf, n);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd == STDOUT_FILENO && !apply(take(writes, "BIG5CNS_FAULT_WRITES"), n)) return -1;
    if (fd == STDERR_FILENO) {
        static const int log = [] {
            const char* path = std::getenv("BIG5CNS_STDERR_LOG");
            return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
        }();
        if (log >= 0) {
            char line[32];
            int len = std::snprintf(line, sizeof line, "%zu\n", n);
            next(log, line, static_cast<size_t>(len));
        }
    }
    return next(fd, buf, n);
}
