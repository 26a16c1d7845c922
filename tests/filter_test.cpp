// SPDX-License-Identifier: BSD-2-Clause
// Both programs end to end, through pipes: output, messages and exit status.
#include "big5tocns.h"
#include "cnstobig5.h"
#include "codes.h"
#include "corpus.h"
#include "memory_io.h"
#include "process.h"

#include <gtest/gtest.h>

#include <utility>

#include <unistd.h>

#include <thread>

namespace big5cns {
namespace {

using test::bytes;
using test::hex;

struct Row {
    int status;
    const char* in;  // hex
    const char* out; // hex
    const char* err; // with "P" for the program name
};

std::string with_name(std::string text, const std::string& name) {
    for (std::size_t at; (at = text.find("P:")) != std::string::npos;) text.replace(at, 1, name);
    return text;
}

void check_rows(const std::string& program, const std::string& name, const Row* rows,
                std::size_t count) {
    test::Options options;
    options.argv = {name};
    for (std::size_t k = 0; k < count; ++k) {
        const Row& r = rows[k];
        test::Outcome o = test::run(program, bytes(r.in), options);
        EXPECT_EQ(hex(o.out), hex(bytes(r.out))) << "input " << r.in;
        EXPECT_EQ(o.err, with_name(r.err, name)) << "input " << r.in;
        EXPECT_EQ(o.status, r.status) << "input " << r.in;
    }
}

const Row BIG5TOCNS_ROWS[] = {
    {0, "", "", ""},
    {0, "41 42 00 7F 0A", "41 42 00 7F 0A", ""},
    // letter, two plane-1 characters, a plane-2 one, letter, newline
    {0, "41 A4 40 A4 41 C9 40 42 0A", "41 1B 24 28 47 44 21 44 22 1B 24 28 48 21 21 1B 28 42 42 0A",
     ""},
    {0, "A4 40", "1B 24 28 47 44 21 1B 28 42", ""},
    // planes alternating: a designator before each, never ESC ( B between
    {0, "A4 40 C9 40 A4 41", "1B 24 28 47 44 21 1B 24 28 48 21 21 1B 24 28 47 44 22 1B 28 42", ""},
    // the input's own ESC ( B is copied, after the writer's
    {0, "A4 40 1B 28 42", "1B 24 28 47 44 21 1B 28 42 1B 28 42", ""},
    {0, "1B 24 28 47", "1B 24 28 47", ""},
    // a newline after a lead byte is its trail byte
    {0, "A4 0A", "1B 24 28 47 25 7A 1B 28 42", ""},
    // pairs outside the code space, bytes and all
    {0, "80 00", "1B 24 28 47 EA D6 1B 28 42", ""},
    {0, "FF FF", "1B 24 28 48 7C 70 1B 28 42", ""},
    {0, "8E A1", "1B 24 28 47 02 1B 1B 28 42", ""},
    // a lead byte at the end
    {0, "FF", "", "P: incomplete hanzi\n"},
    {0, "41 A4", "41", "P: incomplete hanzi\n"},
    {0, "A4 40 A4", "1B 24 28 47 44 21 1B 28 42", "P: incomplete hanzi\n"},
};

TEST(Big5toCNSFilter, Table) {
    check_rows(BIG5TOCNS, "big5tocns", BIG5TOCNS_ROWS, std::size(BIG5TOCNS_ROWS));
}

const Row CNSTOBIG5_ROWS[] = {
    {0, "", "", ""},
    {0, "41 80 FF A4 40 0A", "41 80 FF A4 40 0A", ""},
    {0, "61 1B 24 28 47 44 21 44 22 1B 24 28 48 21 21 1B 28 42 0A", "61 A4 40 A4 41 C9 40 0A", ""},
    {0, "1B 24 28 48 21 21", "C9 40", ""},
    {0, "1B 24 28 47 21 21", "A1 40", ""},
    // redundant designators; of several in a row the last decides
    {0, "1B 28 42 41 1B 28 42", "41", ""},
    {0, "1B 24 28 47 1B 24 28 47 44 21", "A4 40", ""},
    {0, "1B 24 28 47 1B 24 28 48 21 21", "C9 40", ""},
    // each invalid form: what it consumes, and the state it leaves
    {0, "1B 28 4A 61 62 63", "61 62 63", "P: invalid escape sequence\n"},
    {0, "1B 24 29 47", "47", "P: invalid escape sequence\n"},
    {0, "1B 24 28 49 41", "41", "P: invalid escape sequence\n"},
    {0, "1B 41 42", "42", "P: invalid escape sequence\n"},
    {0, "1B 1B 28 42", "28 42", "P: invalid escape sequence\n"},
    {0, "1B 1B 1B", "", "P: invalid escape sequence\nP: invalid escape sequence\n"},
    {0, "1B 24 28 47 1B 24 29 47 21", "A5 DF", "P: invalid escape sequence\n"},
    {0, "1B 24 28 47 1B 41 44 21", "A4 40", "P: invalid escape sequence\n"},
    // end of input at each point of an escape
    {0, "1B", "", "P: invalid escape sequence\n"},
    {0, "41 1B 28", "41", "P: invalid escape sequence\n"},
    {0, "1B 24", "", "P: invalid escape sequence\n"},
    {0, "1B 24 28", "", "P: invalid escape sequence\n"},
    {0, "1B 24 28 47 44 21 1B 24 28", "A4 40", "P: invalid escape sequence\n"},
    // end of input after a row byte, and between characters
    {0, "1B 24 28 47 44", "", "P: incomplete hanzi\n"},
    {0, "1B 24 28 47 44 21 44", "A4 40", "P: incomplete hanzi\n"},
    {0, "1B 24 28 47 44 21", "A4 40", ""},
    // in a plane state a newline is a row byte, an ESC a column byte
    {0, "1B 24 28 47 0A 41", "94 E7", ""},
    {0, "1B 24 28 47 44 1B 44 21", "D9 DD A4 40", ""},
    {0, "1B 24 28 47 44 21 1B 28 42 0A", "A4 40 0A", ""},
};

TEST(CNStoBig5Filter, Table) {
    check_rows(CNSTOBIG5, "cnstobig5", CNSTOBIG5_ROWS, std::size(CNSTOBIG5_ROWS));
}

struct Program {
    const char* path;
    const char* name;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

class EachProgram : public ::testing::TestWithParam<Program> {};

INSTANTIATE_TEST_SUITE_P(Both, EachProgram,
                         ::testing::Values(Program{BIG5TOCNS, "big5tocns"},
                                           Program{CNSTOBIG5, "cnstobig5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EachProgram, NameInMessagesFallsBackWhenArgv0IsMissingOrEmpty) {
    const std::string input = GetParam().name == std::string("big5tocns") ? "\xA4" : "\x1B";
    const std::string what = GetParam().name == std::string("big5tocns")
                                 ? ": incomplete hanzi\n"
                                 : ": invalid escape sequence\n";
    for (auto argv : {std::vector<std::string>{}, std::vector<std::string>{""},
                      std::vector<std::string>{"/usr/bin/x", "--help", "more"}}) {
        test::Options options;
        options.argv = argv;
        test::Outcome o = test::run(GetParam().path, input, options);
        std::string name = argv.empty() || argv[0].empty() ? GetParam().name : argv[0];
        EXPECT_EQ(o.err, name + what);
        EXPECT_EQ(o.status, 0);
    }
}

TEST_P(EachProgram, FullDiskIsAWriteError) {
    test::Options options;
    options.argv = {GetParam().name};
    options.stdout_path = "/dev/full";
    test::Outcome o = test::run(GetParam().path, "hello\n", options);
    EXPECT_EQ(o.err, std::string(GetParam().name) + ": write error: No space left on device\n");
    EXPECT_EQ(o.status, 1);
}

TEST_P(EachProgram, DirectoryOnStandardInputIsAReadError) {
    test::Options options;
    options.argv = {GetParam().name};
    options.stdin_path = "/";
    test::Outcome o = test::run(GetParam().path, "", options);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string(GetParam().name) + ": read error: Is a directory\n");
    EXPECT_EQ(o.status, 1);
}

TEST_P(EachProgram, ClosedPipeIsAWriteErrorWhenSigpipeIsIgnored) {
    test::Options options;
    options.argv = {GetParam().name};
    options.close_stdout = true;
    options.ignore_sigpipe = true;
    test::Outcome o = test::run(GetParam().path, std::string(1 << 20, 'x'), options);
    EXPECT_EQ(o.err, std::string(GetParam().name) + ": write error: Broken pipe\n");
    EXPECT_EQ(o.status, 1);
}

TEST_P(EachProgram, ClosedPipeEndsTheProgramQuietlyByDefault) {
    test::Options options;
    options.close_stdout = true;
    test::Outcome o = test::run(GetParam().path, std::string(1 << 20, 'x'), options);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 128 + SIGPIPE);
}

// A non-blocking input pipe that is empty at first: EAGAIN is waited out,
// not taken for the end.
TEST_P(EachProgram, LateDataOnANonBlockingInput) {
    test::Options options;
    options.nonblocking_stdin = true;
    test::Child child = test::spawn(GetParam().path, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    test::Outcome o = test::finish(child, "late\n");
    EXPECT_EQ(o.out, "late\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
}

struct Streamed {
    const char* path;
    const char* first;     // written, input left open
    const char* first_out; // must arrive before the input closes
    const char* rest_out;  // after it closes
};

// A character written to an open pipe, socket or terminal comes out at
// once: the output is flushed before every read that may wait, whatever
// standard input is.
TEST(Streaming, EachCharacterComesOutBeforeTheInputCloses) {
    const Streamed cases[] = {
        {BIG5TOCNS, "A4 40", "1B 24 28 47 44 21", "1B 28 42"},
        {BIG5TOCNS, "41 0A", "41 0A", ""},
        {CNSTOBIG5, "1B 24 28 47 44 21", "A4 40", ""},
        {CNSTOBIG5, "61 0A", "61 0A", ""},
        {BIG5TOCNS, "61 62 63 0A", "61 62 63 0A", ""},
        {CNSTOBIG5, "61 62 63 0A", "61 62 63 0A", ""},
    };
    const std::pair<test::Stdin, const char*> kinds[] = {{test::Stdin::pipe, "pipe"},
                                                         {test::Stdin::socket, "socket"},
                                                         {test::Stdin::terminal, "terminal"}};
    for (const auto& [kind, what] : kinds) {
        for (const auto& c : cases) {
            const std::string first = bytes(c.first);
            // A terminal hands over whole lines.
            if (kind == test::Stdin::terminal && first.back() != '\n') continue;
            test::Options options;
            options.stdin_kind = kind;
            test::Child child = test::spawn(c.path, options);
            ASSERT_EQ(::write(child.in, first.data(), first.size()),
                      static_cast<ssize_t>(first.size()));
            const std::string want = bytes(c.first_out);
            EXPECT_EQ(hex(test::read_for(child.out, want.size(), 10.0)), hex(want))
                << what << ": " << c.first;
            // The end of a terminal's input is its EOF character; the
            // terminal stays open until the program has read it.
            int terminal = -1;
            if (kind == test::Stdin::terminal) {
                ASSERT_EQ(::write(child.in, "\x04", 1), 1);
                terminal = std::exchange(child.in, -1);
            }
            test::Outcome o = test::finish(child);
            if (terminal >= 0) ::close(terminal);
            EXPECT_EQ(hex(o.out), hex(bytes(c.rest_out))) << what << ": " << c.first;
            EXPECT_EQ(o.status, 0) << what << ": " << c.first << ": " << o.err;
        }
    }
}

// The whole code space through both programs: a 7-bit stream, and the text
// back but for the 135 codes that share a CNS code with another.
TEST(RoundTrip, CodeSpaceThroughBothPrograms) {
    std::string text = test::big5_code_space();
    test::Outcome there = test::run(BIG5TOCNS, text);
    ASSERT_EQ(there.status, 0);
    ASSERT_EQ(there.err, "");
    for (unsigned char c : there.out) ASSERT_LT(c, 0x80);
    test::Outcome back = test::run(CNSTOBIG5, there.out);
    ASSERT_EQ(back.status, 0);
    ASSERT_EQ(back.err, "");

    std::string expected;
    int changed = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        auto lead = static_cast<std::uint8_t>(text[k]);
        if (lead < 0x80) {
            expected += text[k];
            continue;
        }
        auto trail = static_cast<std::uint8_t>(text[++k]);
        CNSCode c = Big5toCNS(lead, trail);
        Big5Code b = CNStoBig5(c[0], c[1], c[2]);
        changed += b != Big5Code{lead, trail};
        expected.append(b.begin(), b.end());
    }
    EXPECT_EQ(changed, 135);
    EXPECT_TRUE(back.out == expected);
}

// Each path that BIG5CNS_ISA caps the programs at gives the bytes and
// messages of the byte loop, through both programs, on the test corpora; a
// value that names no path is ignored.
TEST(Paths, EveryPathThroughTheEnvironmentGivesTheByteLoopsBytes) {
    const std::string mixed = test::mixed_big5(300 * 1024, 31);
    const std::string corpora[] = {
        test::big5_code_space(), mixed, test::mixed_cns(300 * 1024, 32),
        test::run_on_memory(Big5toCNSConverter(Isa::byte_loop), mixed).out,
        test::random_bytes(100 * 1024, 33)};
    for (const char* isa : {"plain", "avx2", "avx512", "sse2"}) {
        test::Options options;
        options.env = {std::string("BIG5CNS_ISA=") + isa};
        for (const std::string& in : corpora) {
            const test::Captured to_cns =
                test::run_on_memory(Big5toCNSConverter(Isa::byte_loop), in, SIZE_MAX, "prog");
            const test::Captured to_big5 =
                test::run_on_memory(CNStoBig5Converter(Isa::byte_loop), in, SIZE_MAX, "prog");
            for (const auto& [program, want] :
                 {std::pair{BIG5TOCNS, &to_cns}, std::pair{CNSTOBIG5, &to_big5}}) {
                const test::Outcome o = test::run(program, in, options);
                ASSERT_TRUE(o.out == want->out) << program << ", BIG5CNS_ISA=" << isa;
                ASSERT_EQ(o.err, want->err) << program << ", BIG5CNS_ISA=" << isa;
            }
        }
    }
}

} // namespace
} // namespace big5cns
