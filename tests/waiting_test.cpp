// SPDX-License-Identifier: BSD-2-Clause
// What the programs do around their reads and writes: waiting costs no
// CPU, a failing poll(2) is an error and no spin, the end of input is
// final, messages keep their place in a merged stream and go out in one
// write each, and a file is not read while it is appended to.
#include "codes.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace big5cns {
namespace {

using test::bytes;
using test::hex;

struct Program {
    const char* path;
    const char* name;
};

#if defined(BIG5CNS_SANITIZED)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// CPU time that waiting about a second may cost: a spin would take it all.
// The sanitizers' runtime adds its own start and its checks, and an
// emulator running the programs of another architecture (the cross check
// says so in BIG5CNS_TEST_EMULATED) its translation of them.
const double WAITING_CPU = SANITIZED || std::getenv("BIG5CNS_TEST_EMULATED") ? 0.4 : 0.1;

const Program PROGRAMS[] = {{BIG5TOCNS, "big5tocns"}, {CNSTOBIG5, "cnstobig5"}};

std::string contents(const std::string& path) {
    std::ostringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

void sleep_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

TEST(Waiting, AnEmptyNonBlockingInputCostsNoCPU) {
    for (const Program& p : PROGRAMS) {
        test::Options options;
        options.argv = {p.name};
        options.nonblocking_stdin = true;
        test::Child child = test::spawn(p.path, options);
        sleep_for(1.0);
        test::Outcome o = test::finish(child, "abc");
        EXPECT_EQ(o.out, "abc") << p.name;
        EXPECT_EQ(o.status, 0) << p.name;
        EXPECT_LT(o.cpu_seconds, WAITING_CPU) << p.name;
    }
}

TEST(Waiting, AFullNonBlockingOutputCostsNoCPU) {
    const std::string input = test::temp_file(std::string(4 << 20, 'a')); // past a 1 MiB pipe
    for (const Program& p : PROGRAMS) {
        test::Options options;
        options.argv = {p.name};
        options.stdin_path = input;
        options.nonblocking_stdout = true;
        test::Child child = test::spawn(p.path, options);
        sleep_for(1.0); // the pipe is full long before
        test::Outcome o = test::finish(child);
        EXPECT_EQ(o.out.size(), std::size_t{4} << 20) << p.name;
        EXPECT_EQ(o.status, 0) << p.name;
        EXPECT_LT(o.cpu_seconds, WAITING_CPU) << p.name;
    }
    std::remove(input.c_str());
}

// With no file descriptor allowed, poll(2) fails: that ends the program as
// the read or write error it is, where a retry would spin.
TEST(Waiting, AFailingPollIsAReadError) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own";
    for (const Program& p : PROGRAMS) {
        test::Options options;
        options.argv = {p.name};
        options.nonblocking_stdin = true;
        options.timeout_seconds = 10;
        test::Child child = test::spawn(p.path, options);
        sleep_for(0.2);
        const rlimit none{0, 0};
        ASSERT_EQ(::prlimit(child.pid, RLIMIT_NOFILE, &none, nullptr), 0);
        ASSERT_EQ(::write(child.in, "abc", 3), 3); // wakes it, then it waits again
        sleep_for(0.5);
        test::Outcome o = test::finish(child);
        ASSERT_FALSE(o.timed_out) << p.name;
        EXPECT_EQ(o.out, "abc") << p.name;
        EXPECT_EQ(o.err, std::string(p.name) + ": read error: Invalid argument\n");
        EXPECT_EQ(o.status, 1) << p.name;
    }
}

TEST(Waiting, AFailingPollIsAWriteError) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own";
    const std::string input = test::temp_file(std::string(8 << 20, 'a'));
    for (const Program& p : PROGRAMS) {
        test::Options options;
        options.argv = {p.name};
        options.stdin_path = input;
        options.nonblocking_stdout = true;
        options.timeout_seconds = 10;
        test::Child child = test::spawn(p.path, options);
        sleep_for(0.2);
        const rlimit none{0, 0};
        ASSERT_EQ(::prlimit(child.pid, RLIMIT_NOFILE, &none, nullptr), 0);
        // Reading wakes it; then the pipe fills again while nothing reads it,
        // however slowly the program runs (under an emulator, say), and it
        // waits again, with the poll that fails.
        const std::string first = test::read_for(child.out, 1 << 20, 10.0);
        sleep_for(1.0);
        test::Outcome o = test::finish(child);
        ASSERT_FALSE(o.timed_out) << p.name;
        EXPECT_LT(first.size() + o.out.size(), std::size_t{8} << 20) << p.name;
        EXPECT_EQ(o.err, std::string(p.name) + ": write error: Invalid argument\n");
        EXPECT_EQ(o.status, 1) << p.name;
    }
    std::remove(input.c_str());
}

// Standard output and standard error on one pipe: each message after the
// output that came before it, and the stream finished before the message
// about a lead byte at its end.
struct MergedRow {
    const char* program;
    const char* in;     // hex
    const char* merged; // hex, then the messages where they belong as "|P: ...|"
};

const MergedRow MERGED_ROWS[] = {
    {"cnstobig5", "61 62 63 1B 28 4A 64 65 66", "61 62 63|P: invalid escape sequence\n|64 65 66"},
    {"cnstobig5", "1B 24 28 47 44 21 1B 24 28 47 44", "A4 40|P: incomplete hanzi\n|"},
    {"cnstobig5", "41 1B 41 42 1B",
     "41|P: invalid escape sequence\n|42|P: invalid escape sequence\n|"},
    {"big5tocns", "A4 40 A4", "1B 24 28 47 44 21 1B 28 42|P: incomplete hanzi\n|"},
    {"big5tocns", "61 A4", "61|P: incomplete hanzi\n|"},
};

TEST(Messages, KeepTheirPlaceInAMergedStream) {
    for (const MergedRow& row : MERGED_ROWS) {
        const Program& p = PROGRAMS[std::string(row.program) == "big5tocns" ? 0 : 1];
        std::string want;
        const std::string merged = row.merged;
        for (std::size_t at = 0; at < merged.size();) {
            std::size_t bar = merged.find('|', at);
            want += bytes(merged.substr(at, bar - at));
            if (bar == std::string::npos) break;
            std::size_t close = merged.find('|', bar + 1);
            std::string message = merged.substr(bar + 1, close - bar - 1);
            want += std::string(p.name) + message.substr(1);
            at = close + 1;
        }
        test::Options options;
        options.argv = {p.name};
        options.merge_stderr = true;
        test::Outcome o = test::run(p.path, bytes(row.in), options);
        EXPECT_EQ(o.out, want) << row.program << " " << row.in;
        EXPECT_EQ(o.status, 0);
    }
}

// The same where the output before a message is megabytes, read from a
// file with no flush between reads: many buffers of it go out, and still
// each message comes after every byte before its fault and before every
// byte after.
TEST(Messages, KeepTheirPlaceAfterMegabytesOfOutput) {
    struct Case {
        const Program& program;
        std::string in, want;
    };
    Case cases[] = {{PROGRAMS[1], "", ""}, {PROGRAMS[0], "", ""}};
    for (std::size_t run : {std::size_t{700} << 10, std::size_t{3} << 20, std::size_t{20} << 10,
                            std::size_t{1} << 20}) {
        cases[0].in += std::string(run, 'a') + "\x1B(J";
        cases[0].want += std::string(run, 'a') + "cnstobig5: invalid escape sequence\n";
        cases[1].in += std::string(run, 'a');
        cases[1].want += std::string(run, 'a');
    }
    cases[1].in += "\xA4";
    cases[1].want += "big5tocns: incomplete hanzi\n";
    for (const Case& c : cases) {
        const std::string file = test::temp_file(c.in);
        test::Options options;
        options.argv = {c.program.name};
        options.stdin_path = file;
        options.merge_stderr = true;
        test::Outcome o = test::run(c.program.path, "", options);
        EXPECT_TRUE(o.out == c.want)
            << c.program.name << ": " << o.out.size() << " bytes, not " << c.want.size();
        EXPECT_EQ(o.status, 0) << c.program.name;
        std::remove(file.c_str());
    }
}

TEST(Messages, EachGoesOutInOneWrite) {
    const std::string log = test::temp_file("");
    std::string input;
    for (int k = 0; k < 100; ++k) input += "a\x1B(J";
    input += "\x1B$(GD";
    test::Options options;
    options.argv = {"/a/rather/long/name/for/the/program/cnstobig5"};
    options.env = {std::string("LD_PRELOAD=") + FAULT_SHIM, "BIG5CNS_STDERR_LOG=" + log,
                   "ASAN_OPTIONS=verify_asan_link_order=0"};
    test::Outcome o = test::run(CNSTOBIG5, input, options);
    const std::string invalid = options.argv[0] + ": invalid escape sequence\n";
    const std::string incomplete = options.argv[0] + ": incomplete hanzi\n";
    std::string want_err, want_log;
    for (int k = 0; k < 100; ++k)
        want_err += invalid, want_log += std::to_string(invalid.size()) + "\n";
    want_err += incomplete, want_log += std::to_string(incomplete.size()) + "\n";
    EXPECT_EQ(o.err, want_err);
    EXPECT_EQ(contents(log), want_log);
    std::remove(log.c_str());
}

// Once the input has ended, or a read has failed, nothing more is read,
// even inside an escape sequence or a pair: the shim would hand over the
// rest of the file to a read after it.
struct EndRow {
    const char* program;
    const char* in;    // hex
    const char* reads; // the shim's script
    const char* out;   // hex
    const char* err;   // with P for the program name
    int status;
};

const EndRow END_ROWS[] = {
    {"cnstobig5", "1B 24 28 47 44 21", "2,EIO", "",
     "P: invalid escape sequence\nP: read error: Input/output error\n", 1},
    {"cnstobig5", "1B 24 28 47 44 21", "2,0", "", "P: invalid escape sequence\n", 0},
    {"cnstobig5", "1B 24 28 47 44 21 44 22", "5,0", "", "P: incomplete hanzi\n", 0},
    {"cnstobig5", "1B 24 28 47 44 21 44 22", "5,EIO", "",
     "P: incomplete hanzi\nP: read error: Input/output error\n", 1},
    {"big5tocns", "61 A4 40 62", "2,0", "61", "P: incomplete hanzi\n", 0},
    {"big5tocns", "61 A4 40 62", "2,EINTR,EIO", "61",
     "P: incomplete hanzi\nP: read error: Input/output error\n", 1},
    {"big5tocns", "A4 40 A4 41", "3,0", "1B 24 28 47 44 21 1B 28 42", "P: incomplete hanzi\n", 0},
};

TEST(EndOfInput, IsFinal) {
    for (const EndRow& row : END_ROWS) {
        const Program& p = PROGRAMS[std::string(row.program) == "big5tocns" ? 0 : 1];
        const std::string input = test::temp_file(bytes(row.in));
        test::Options options;
        options.argv = {p.name};
        options.stdin_path = input;
        options.env = {std::string("LD_PRELOAD=") + FAULT_SHIM,
                       std::string("BIG5CNS_FAULT_READS=") + row.reads,
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
        test::Outcome o = test::run(p.path, "", options);
        std::string err = row.err;
        for (std::size_t at; (at = err.find("P:")) != std::string::npos;)
            err.replace(at, 1, p.name);
        EXPECT_EQ(hex(o.out), hex(bytes(row.out)))
            << row.program << " " << row.in << " " << row.reads;
        EXPECT_EQ(o.err, err) << row.program << " " << row.in << " " << row.reads;
        EXPECT_EQ(o.status, row.status) << row.program << " " << row.in << " " << row.reads;
        std::remove(input.c_str());
    }
}

// `prog < f >> f` would convert its own output until the disk is full.
TEST(SameFile, AppendingToTheInputIsRefused) {
    for (const Program& p : PROGRAMS) {
        const std::string text = "abc\n";
        const std::string file = test::temp_file(text);
        test::Options options;
        options.argv = {p.name};
        options.stdin_path = file;
        options.stdout_path = file;
        options.stdout_append = true;
        options.max_file_bytes = 1 << 20; // should it grow after all
        options.timeout_seconds = 10;
        test::Outcome o = test::run(p.path, "", options);
        EXPECT_EQ(o.err, std::string(p.name) + ": input file is output file\n");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(contents(file), text) << p.name;

        // Truncated first, the file has nothing left to read: no refusal.
        options.stdout_append = false;
        o = test::run(p.path, "", options);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(contents(file), "") << p.name;
        std::remove(file.c_str());
    }
}

// Only the same file, with input left, is refused: standard input at the
// end of the file that standard output appends to has nothing to read, and
// converts (to nothing); two files on two devices may share an inode number.
TEST(SameFile, NoOtherCaseIsRefused) {
    struct Row {
        const char* what;
        const char* script; // $0 the program, $1 a folder of our own; exit 77: cannot be set up
    };
    const Row rows[] = {
        {"input at its end, output appended to it",
         "printf 'abc\\n' > \"$1/f\"; { read -r line; \"$0\" >> \"$1/f\"; } < \"$1/f\"; s=$?; "
         "cat \"$1/f\"; exit $s"},
        {"the same inode number on two devices",
         "cd \"$1\"; mkdir a b; unshare -m sh -c 'mount -t tmpfs none a && mount -t tmpfs none b' "
         "2>/dev/null || exit 77; exec unshare -m sh -c '"
         "mount -t tmpfs none a && mount -t tmpfs none b || exit 77; printf abc > a/f; : > b/f; "
         "[ $(stat -c %i a/f) = $(stat -c %i b/f) ] || exit 77; "
         "\"$0\" < a/f >> b/f; s=$?; cat b/f; exit $s' \"$0\""},
    };
    std::string skipped;
    for (const Program& p : PROGRAMS) {
        for (const Row& row : rows) {
            char folder[] = "/tmp/big5cns-same-XXXXXX";
            ASSERT_NE(::mkdtemp(folder), nullptr);
            test::Options options;
            options.argv = {"/bin/sh", "-c", row.script, p.path, folder};
            test::Outcome o = test::run("/bin/sh", "", options);
            std::system(("rm -rf " + std::string(folder)).c_str());
            if (o.status == 77) {
                skipped = std::string(row.what) + ": a private mount namespace with tmpfs is not "
                                                  "allowed here";
                continue;
            }
            EXPECT_EQ(o.err, "") << p.name << ", " << row.what;
            EXPECT_EQ(o.status, 0) << p.name << ", " << row.what;
            EXPECT_EQ(o.out, row.what == rows[0].what ? "abc\n" : "abc")
                << p.name << ", " << row.what;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

} // namespace
} // namespace big5cns
