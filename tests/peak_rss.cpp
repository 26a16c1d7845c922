// SPDX-License-Identifier: BSD-2-Clause
// peak_rss PROGRAM [ARG...]: runs PROGRAM on our standard streams and
// prints its peak RSS in KiB, from getrusage by way of wait4, on standard
// error as the last line. Small, so that the RSS it had before the exec
// does not stand for the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return 2;
    std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
