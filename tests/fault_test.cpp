// SPDX-License-Identifier: BSD-2-Clause
// Both programs under injected read and write faults: short counts,
// EINTR, EAGAIN, EIO, ENOSPC and EPIPE at chosen calls.
#include "corpus.h"
#include "process.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace big5cns {
namespace {

enum class Ends { Whole, ReadFails, WriteFails };

struct Fault {
    // A script for the shim, one item for each call; an empty one lets every call through.
    const char* reads;
    const char* writes;
    Ends ends;
    std::size_t cut;    // bytes read before the read fault, written before the write fault
    const char* reason; // strerror of the fault
};

// Each cut is the sum of the counts before the fatal item, and EINTR and EAGAIN add nothing:
// "1,1,EINTR,1,EPIPE" gives 3. This holds only while the program asks for at least as much as each
// item allows. A program that carried on after the fatal item would find the script used up and
// its calls working, and so give too much output.
const Fault FAULTS[] = {
    {"1*", "", Ends::Whole, 0, ""},
    {"7,EINTR,3,EAGAIN,5,EINTR,EAGAIN,1,2,3,4095,65537", "", Ends::Whole, 0, ""},
    {"", "1*", Ends::Whole, 0, ""},
    {"", "3,EINTR,2,EAGAIN,1,EINTR,EAGAIN,5*", Ends::Whole, 0, ""},
    {"3*", "7*", Ends::Whole, 0, ""},
    {"100,EIO", "", Ends::ReadFails, 100, "Input/output error"},
    {"65536,4095,EINTR,EIO", "", Ends::ReadFails, 65536 + 4095, "Input/output error"},
    {"1,EIO", "", Ends::ReadFails, 1, "Input/output error"},
    {"", "ENOSPC", Ends::WriteFails, 0, "No space left on device"},
    {"", "1000,ENOSPC", Ends::WriteFails, 1000, "No space left on device"},
    {"", "1,1,EINTR,1,EPIPE", Ends::WriteFails, 3, "Broken pipe"},
    {"", "EAGAIN,2,EIO", Ends::WriteFails, 2, "Input/output error"},
};

struct Program {
    const char* path;
    const char* name;
    test::Expected (*reference)(const std::string&, const std::string&);
    std::string input;
};

TEST(Faults, OutputIsExactlyWhatPrecededTheFault) {
    const Program programs[] = {
        {BIG5TOCNS, "big5tocns", test::reference_big5tocns, test::mixed_big5(300 * 1024, 11)},
        {CNSTOBIG5, "cnstobig5", test::reference_cnstobig5, test::mixed_cns(300 * 1024, 12)},
    };
    for (const auto& program : programs) {
        const std::string input_file = test::temp_file(program.input); // reads of a file come whole
        const test::Expected whole = program.reference(program.input, program.name);
        for (const auto& fault : FAULTS) {
            test::Options options;
            options.argv = {program.name};
            options.stdin_path = input_file;
            options.timeout_seconds = 30;
            // The shim must come first to stand before the C library's read and write.
            // AddressSanitizer's runtime expects that place for itself and would refuse to start,
            // hence the last option.
            options.env = {std::string("LD_PRELOAD=") + FAULT_SHIM,
                           std::string("BIG5CNS_FAULT_READS=") + fault.reads,
                           std::string("BIG5CNS_FAULT_WRITES=") + fault.writes,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
            test::Outcome o = test::run(program.path, "", options);
            std::string where =
                std::string(program.name) + " reads " + fault.reads + " writes " + fault.writes;
            // Catches a program that keeps retrying without end, before its partial output is
            // compared.
            ASSERT_FALSE(o.timed_out) << where;
            std::string error = std::string(program.name) + ": " +
                                (fault.ends == Ends::ReadFails ? "read" : "write") +
                                " error: " + fault.reason + "\n";
            switch (fault.ends) {
            case Ends::Whole:
                EXPECT_TRUE(o.out == whole.out) << where;
                EXPECT_EQ(o.err, whole.err) << where;
                EXPECT_EQ(o.status, 0) << where;
                break;
            case Ends::ReadFails: { // finished as if the input ended there
                // For "100,EIO" the reference converts just the first 100 bytes. If these end
                // inside a unit, its message is in cut.err and comes before the read error.
                test::Expected cut =
                    program.reference(program.input.substr(0, fault.cut), program.name);
                EXPECT_TRUE(o.out == cut.out) << where;
                EXPECT_EQ(o.err, cut.err + error) << where;
                EXPECT_EQ(o.status, 1) << where;
                break;
            }
            case Ends::WriteFails:
                // Output so far goes out before each message, so a write
                // can be shorter than the cut where messages are.
                EXPECT_TRUE(o.out ==
                            whole.out.substr(0, whole.err.empty() ? fault.cut : o.out.size()))
                    << where << ": " << o.out.size();
                // Needed where there are messages: the comparison above then takes its length from
                // the output itself, and would accept a prefix of any length.
                EXPECT_LE(o.out.size(), fault.cut) << where;
                // Compares only the end of standard error, as conversion messages may come first.
                // The min keeps the start from wrapping below zero when less was written than the
                // expected line: the whole text is then compared, and fails.
                EXPECT_EQ(o.err.substr(o.err.size() - std::min(o.err.size(), error.size())), error)
                    << where;
                EXPECT_EQ(o.status, 1) << where;
                break;
            }
        }
        std::remove(input_file.c_str());
    }
}

// Peak RSS does not grow with the input: 1 KiB against 256 MiB.
TEST(Resources, PeakMemoryStaysFlat) {
    // Well-formed text, so that no message piles up on standard error.
    const std::string chunk = test::big5_code_space();
    const std::string stream = test::reference_big5tocns(chunk).out;
    struct Case {
        const char* path;
        const std::string* chunk;
    };
    for (const Case& c : {Case{BIG5TOCNS, &chunk}, Case{CNSTOBIG5, &stream}}) {
        long rss[2];
        for (int large = 0; large < 2; ++large) {
            test::Options options;
            options.argv = {PEAK_RSS, c.path};
            // Nobody reads the output while the loop below is writing. Into a pipe it would fill
            // up, and the child and this test would wait for each other.
            options.stdout_path = "/dev/null";
            options.timeout_seconds = 300;
            test::Child child = test::spawn(PEAK_RSS, options);
            std::size_t total = large ? std::size_t{256} << 20 : 1024;
            for (std::size_t sent = 0; sent < total;) {
                // The last piece is cut so that exactly total bytes are sent, which for the small
                // run may be just part of one chunk.
                std::size_t n = std::min(c.chunk->size(), total - sent);
                ASSERT_EQ(::write(child.in, c.chunk->data(), n), static_cast<ssize_t>(n));
                sent += n;
            }
            test::Outcome o = test::finish(child);
            ASSERT_EQ(o.status, 0) << o.err;
            // Reads the number on the last line. The search starts before the final newline: in
            // "a\n512\n" it finds the one at 1 and parses from 2. With a single line it finds
            // none, and npos + 1 wraps to 0, the start.
            rss[large] = std::stol(o.err.substr(o.err.rfind('\n', o.err.size() - 2) + 1));
        }
        // Allows 1024 KiB of noise between runs, far below the 256 MiB that keeping the input
        // would add.
        EXPECT_LE(rss[1] - rss[0], 1024) << c.path << ": " << rss[0] << " KiB, then " << rss[1];
    }
}

} // namespace
} // namespace big5cns
