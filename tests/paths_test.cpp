// SPDX-License-Identifier: BSD-2-Clause
// The bulk paths against the plain per-byte loop: the same output and
// messages whatever the input, however it is cut into reads.
#include "byteio.h"
#include "programs.h"
#include "corpus.h"

#include <gtest/gtest.h>

namespace big5cns {
namespace {

using Entry = int (*)(int, char**);

struct Pair {
    const char* name;
    Entry fast;
    Entry plain;
};

const Pair PROGRAMS[] = {
    {"big5tocns", big5tocns_main, big5tocns_plain_main},
    {"cnstobig5", cnstobig5_main, cnstobig5_plain_main},
};

struct Input {
    const char* what;
    std::string bytes;
};

// The most output for the least input: a single ASCII byte between hanzi
// of alternating planes, 10 bytes out for 3 in, between runs of one plane.
std::string worst_case_big5(std::size_t size) {
    std::string text;
    for (std::size_t n = 0; text.size() < size; ++n) {
        for (int k = 0; k < 500; ++k) text += k % 2 ? "\xC9@a" : "\xA4@a";
        text.append(2 * (n % 40), '\xA4'); // a run of plane-1 codes A4A4
    }
    return text;
}

std::vector<Input> inputs() {
    std::string code_space = test::big5_code_space();
    // Long enough to cross both I/O buffers more than once.
    return {
        {"code space", code_space},
        {"mixed Big5", test::mixed_big5(600 * 1024, 1)},
        {"mixed CNS", test::mixed_cns(600 * 1024, 2)},
        {"random bytes", test::random_bytes(300 * 1024, 3)},
        {"CNS of the code space",
         io::run_on_memory(big5tocns_plain_main, code_space, SIZE_MAX, "big5tocns").out},
        // Planes that change at every other character, across every edge.
        {"CNS of mixed Big5",
         io::run_on_memory(big5tocns_plain_main, test::mixed_big5(600 * 1024, 4), SIZE_MAX,
                           "big5tocns")
             .out},
        {"ends in a lead byte", "abc\xA4\x40\xA4"},
        {"ends in an escape", "\x1B$(GD!\x1B$"},
        {"ASCII only", std::string(300 * 1024, 'a')},
        {"worst case Big5", worst_case_big5(256 * 1024)},
    };
}

const std::size_t CHUNKS[] = {1, 2, 3, 7, 4095, 65535, 65536, 65537, SIZE_MAX};

TEST(Paths, SameResultForEveryChunkSize) {
    for (const auto& input : inputs()) {
        for (const auto& program : PROGRAMS) {
            io::Captured want = io::run_on_memory(program.plain, input.bytes, SIZE_MAX, "p");
            for (std::size_t chunk : CHUNKS) {
                for (Entry entry : {program.fast, program.plain}) {
                    if (chunk == 1 && input.bytes.size() > 200000 && entry == program.plain)
                        continue; // a read per byte through the plain path adds nothing
                    io::Captured got = io::run_on_memory(entry, input.bytes, chunk, "p");
                    ASSERT_TRUE(got.out == want.out)
                        << program.name << ", " << input.what << ", chunk " << chunk
                        << (entry == program.fast ? ", fast" : ", plain");
                    ASSERT_EQ(got.err, want.err) << program.name << ", " << input.what;
                    ASSERT_EQ(got.status, want.status);
                }
            }
        }
    }
}

TEST(Paths, TheWorstCaseIsTenBytesOutForThreeIn) {
    const std::string in = worst_case_big5(256 * 1024);
    io::Captured got = io::run_on_memory(big5tocns_main, in, SIZE_MAX, "p");
    EXPECT_GT(got.out.size(), in.size() * 3); // the bulk path took it with room to spare
}

// Units of every kind cut by the end of a read at every offset near the
// kernels' blocks (32 bytes) and read-ahead (34): with the bytes after
// those read poisoned, a look past them changes the output.
TEST(Paths, NothingIsReadPastTheBytesRead) {
    std::string big5, cns;
    for (int k = 0; k < 60; ++k) { // runs of hanzi longer and shorter than a block
        for (int n = 0; n < k % 23; ++n) big5 += n % 5 ? "\xA4@" : "\xC9@";
        big5 += "\xA4@\xC9@\xA4"
                "A";
        big5 += std::string(k % 3, 'b');
        cns += "\x1B$(G";
        for (int n = 0; n < k % 23; ++n) cns += n % 7 ? "D!" : "\x1B$(H!!\x1B$(G";
        cns += "\x1B(Bab\x1B$(GD!D\"D#D$\x1B(Jc";
        cns += std::string(k % 5, 'D');
    }
    for (const auto& [program, input] :
         {std::pair{PROGRAMS[0], big5}, std::pair{PROGRAMS[1], cns}}) {
        io::Captured want = io::run_on_memory(program.plain, input, SIZE_MAX, "p");
        for (std::size_t chunk = 1; chunk <= 140; ++chunk) {
            io::Captured got = io::run_on_memory(program.fast, input, chunk, "p");
            ASSERT_TRUE(got.out == want.out) << program.name << ", reads of " << chunk;
            ASSERT_EQ(got.err, want.err) << program.name << ", reads of " << chunk;
        }
    }
}

TEST(Paths, MessagesAreCountedOncePerFault) {
    io::Captured b = io::run_on_memory(big5tocns_main, "\xA4", 1, "big5tocns");
    EXPECT_EQ(b.err, "big5tocns: incomplete hanzi\n");
    io::Captured c = io::run_on_memory(cnstobig5_main, "\x1B(J\x1B$(GD", 1, "cnstobig5");
    EXPECT_EQ(c.err, "cnstobig5: invalid escape sequence\ncnstobig5: incomplete hanzi\n");
}

} // namespace
} // namespace big5cns

namespace big5cns {
namespace {

// The pages around the I/O buffers fault: a kernel that ran past them
// would stop the program at once, in every build.
TEST(GuardedBuffersDeathTest, TouchingPastEitherBufferFaults) {
    auto started = [] {
        static io::MemorySource source(reinterpret_cast<const std::uint8_t*>("abc"), 3);
        static io::StringSink out, err;
        static io::Streams streams{&source, &out, &err};
        io::use_streams(&streams);
        io::start(nullptr, "guard");
    };
    EXPECT_DEATH(
        {
            started();
            std::uint8_t* o = io::out.reserve(1);
            o[io::out.room()] = 1;
        },
        "");
    EXPECT_DEATH(
        {
            started();
            io::Block block = io::in.read();
            volatile std::uint8_t past = block.data[io::Input::CAPACITY];
            (void)past;
        },
        "");
}

} // namespace
} // namespace big5cns
