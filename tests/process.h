// SPDX-License-Identifier: BSD-2-Clause
// Runs a built program as a child process, through pipes.
#ifndef BIG5CNS_TESTS_PROCESS_H
#define BIG5CNS_TESTS_PROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

namespace big5cns::test {

// What the child's standard input is, when it is not a file.
enum class Stdin { pipe, socket, terminal };

struct Options {
    std::vector<std::string> argv{"prog"}; // empty: no argv[0] at all
    std::string stdin_path;                // instead of a pipe
    Stdin stdin_kind = Stdin::pipe;        // a terminal without echo, in line mode
    std::string stdout_path;               // instead of a pipe
    bool ignore_sigpipe = false;
    bool nonblocking_stdin = false;  // the child's end, from the start
    bool nonblocking_stdout = false; // the child's end, from the start
    bool stdout_append = false;      // stdout_path opened to append, not truncated
    bool merge_stderr = false;       // standard error into the standard output pipe
    long max_file_bytes = -1;        // RLIMIT_FSIZE of the child, -1 for none
    bool close_stdout = false;       // stdout a pipe nobody reads
    std::vector<std::string> env;    // NAME=value, added to ours
    double timeout_seconds = 60;     // then the child is killed
};

struct Child {
    pid_t pid = -1;
    double timeout_seconds = 60;
    int in = -1;  // our end of its standard input, -1 if not a pipe
    int out = -1; // our end of its standard output
    int err = -1;
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal
    bool timed_out = false;
    double cpu_seconds = 0; // the child's user and system time
};

Child spawn(const std::string& program, const Options& options = {});

// Feeds input, closes the child's standard input, collects the rest.
Outcome finish(Child& child, const std::string& input = "");

Outcome run(const std::string& program, const std::string& input, const Options& options = {});

// Reads from fd until `want` bytes came or `seconds` passed.
std::string read_for(int fd, std::size_t want, double seconds);

// A new file under /tmp holding bytes; gives its path. The caller removes it.
std::string temp_file(const std::string& bytes);

} // namespace big5cns::test

#endif
