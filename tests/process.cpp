// SPDX-License-Identifier: BSD-2-Clause
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Starts a program as a child with its standard streams tied to descriptors the caller holds,
// serves those streams from one poll loop until they close or time runs out, then reaps the child.
// spawn prepares the ends, forks and hands our ends over in a Child; finish uses them up, setting
// each to -1 as it closes it, so it is called once for a Child. Between the two a caller may use
// the descriptors itself. In both, -1 marks a stream with nothing to serve. A setup call that
// fails in the parent throws.
extern char** environ;

namespace big5cns::test {
namespace {

// Reads errno, so it must come right after the call it judges, before another call can overwrite
// it.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int open_or_die(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    check(fd >= 0, path.c_str());
    return fd;
}

} // namespace

Child spawn(const std::string& program, const Options& options) {
    ::signal(SIGPIPE, SIG_IGN); // a child that stops reading must not kill us
    // Index 0 is the end that is read and 1 the end that is written, so the child gets in[0],
    // out[1] and err[1]. Ends left at -1 belong to streams that a file replaces.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
    if (!options.stdin_path.empty()) {
    } else if (options.stdin_kind == Stdin::socket) {
        check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0, "socketpair");
    } else if (options.stdin_kind == Stdin::terminal) {
        in[1] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(in[1] >= 0 && ::grantpt(in[1]) == 0 && ::unlockpt(in[1]) == 0, "posix_openpt");
        in[0] = open_or_die(::ptsname(in[1]), O_RDWR | O_NOCTTY);
        termios t;
        check(::tcgetattr(in[0], &t) == 0, "tcgetattr");
        // With echo on, the input would come back on the master side, which finish never reads.
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        check(::tcsetattr(in[0], TCSANOW, &t) == 0, "tcsetattr");
    } else {
        // Close-on-exec keeps our ends out of the program: holding the write end of its own input,
        // it would never see end of file. The copies that dup2 makes lack the flag and survive the
        // exec.
        check(::pipe2(in, O_CLOEXEC) == 0, "pipe");
    }
    if (options.stdout_path.empty()) check(::pipe2(out, O_CLOEXEC) == 0, "pipe");
    check(::pipe2(err, O_CLOEXEC) == 0, "pipe");
    // Needs a stdin without a path: with one, in[0] is -1 and fcntl fails.
    if (options.nonblocking_stdin) check(::fcntl(in[0], F_SETFL, O_NONBLOCK) == 0, "fcntl");
    if (options.nonblocking_stdout) check(::fcntl(out[1], F_SETFL, O_NONBLOCK) == 0, "fcntl");
    int child_in = options.stdin_path.empty() ? in[0] : open_or_die(options.stdin_path, O_RDONLY);
    int child_out =
        options.stdout_path.empty()
            ? out[1]
            : open_or_die(options.stdout_path,
                          O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC));

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    for (const auto& e : options.env) env_strings.push_back(e);
    // Pointers are taken only once the string vectors are complete, since growth would move the
    // strings. All of this is built before the fork, so that the child has only system calls left
    // to make.
    std::vector<char*> envp, argv;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        ::dup2(child_in, 0);
        ::dup2(child_out, 1);
        ::dup2(options.merge_stderr ? child_out : err[1], 2);
        ::signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (options.max_file_bytes >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.max_file_bytes),
                               static_cast<rlim_t>(options.max_file_bytes)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(child_in);
    ::close(child_out);
    ::close(err[1]);
    // With our read end closed, no reader is left, so the child's writes raise SIGPIPE, or fail
    // with EPIPE if it ignores that signal.
    if (options.close_stdout) {
        ::close(out[0]);
        out[0] = -1;
    }
    return {pid, options.timeout_seconds, options.stdin_path.empty() ? in[1] : -1, out[0], err[0]};
}

// Writing and reading share one loop because either side may fill a pipe: sending all the input
// first could leave both processes waiting for each other.
Outcome finish(Child& child, const std::string& input) {
    Outcome o;
    std::size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(child.timeout_seconds));
    // Closing at once gives the child end of file; the loop below closes only after a write.
    if (child.in >= 0 && input.empty()) ::close(child.in), child.in = -1;
    // Our end only: a write must not wait for room while the child waits
    // for us to read what it wrote.
    if (child.in >= 0) check(::fcntl(child.in, F_SETFL, O_NONBLOCK) == 0, "fcntl");
    while (child.in >= 0 || child.out >= 0 || child.err >= 0) {
        // poll skips negative descriptors and leaves their revents at 0, so closed streams can
        // stay in the array.
        pollfd fds[3] = {{child.in, POLLOUT, 0}, {child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int ready = ::poll(fds, 3, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0) {
            check(errno == EINTR, "poll");
            continue;
        }
        if (ready == 0) { // hung: stop it, and say so
            ::kill(child.pid, SIGKILL);
            // What was read so far stays in the outcome. The wait below still reaps the child, and
            // a death by SIGKILL gives status 128 + 9 = 137.
            o.timed_out = true;
            for (int* fd : {&child.in, &child.out, &child.err})
                if (*fd >= 0) ::close(*fd), *fd = -1;
            break;
        }
        if (child.in >= 0 && fds[0].revents) {
            // Any event leads here, errors too, so that a vanished reader shows up as a failed
            // write. A write may be partial: after 65536 of 100000 bytes, the next starts at
            // offset 65536 with 34464 left.
            ssize_t n = ::write(child.in, input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            bool stuck = n < 0 && errno != EAGAIN && errno != EINTR; // the child has gone
            if (stuck || sent == input.size()) ::close(child.in), child.in = -1;
        }
        int* ends[2] = {&child.out, &child.err};
        std::string* into[2] = {&o.out, &o.err};
        for (int k = 0; k < 2; ++k) {
            if (*ends[k] < 0 || !fds[k + 1].revents) continue;
            char buf[65536];
            // A hangup may arrive with data still buffered, so the end is closed only when read
            // gives 0 or fails.
            ssize_t n = ::read(*ends[k], buf, sizeof buf);
            if (n > 0)
                into[k]->append(buf, static_cast<std::size_t>(n));
            else
                ::close(*ends[k]), *ends[k] = -1;
        }
    }
    int status;
    rusage usage{};
    while (::wait4(child.pid, &status, 0, &usage) < 0) check(errno == EINTR, "wait4");
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    o.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A program that could not be executed shows up here as 127, from the child's _exit.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

Outcome run(const std::string& program, const std::string& input, const Options& options) {
    Child child = spawn(program, options);
    return finish(child, input);
}

// May return more than want, as each read takes up to 4096 bytes, and less on end of file, error
// or timeout. The descriptor stays open.
std::string read_for(int fd, std::size_t want, double seconds) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (got.size() < want) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

std::string temp_file(const std::string& bytes) {
    char path[] = "/tmp/big5cns-test-XXXXXX";
    const int fd = ::mkstemp(path);
    check(fd >= 0, "mkstemp");
    ::close(fd);
    // The unnamed stream is flushed and closed at the end of this statement, so the bytes are in
    // the file before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace big5cns::test
