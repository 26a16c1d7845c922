// SPDX-License-Identifier: BSD-2-Clause
// The bulk paths against the byte loop: the same output and messages
// whatever the input, however it is cut into chunks.
#include "corpus.h"
#include "memory_io.h"

#include <gtest/gtest.h>

namespace big5cns {
namespace {

using test::Captured;
using Reads = std::vector<std::size_t>;

// A program's shell on a path, its input in reads of the sizes given. The
// table the converter runs must be the path's own, so that a row never
// passes on another path's kernels.
template <class Converter>
Captured run_program(Isa isa, const std::string& in, Reads reads, std::size_t phase) {
    test::MemorySource source(in, std::move(reads), phase);
    const Converter converter(isa);
    EXPECT_EQ(name_of(converter.table()), std::string(name_of(isa))) << "the table run";
    return test::run_on(converter, source, "p");
}

struct Program {
    const char* name;
    Captured (*run)(Isa, const std::string&, Reads, std::size_t);

    Captured fast(const std::string& in, std::size_t chunk, std::size_t phase = 0) const {
        return run(best_isa(), in, {chunk}, phase);
    }
    Captured byte_loop(const std::string& in, std::size_t chunk = SIZE_MAX) const {
        return run(Isa::byte_loop, in, {chunk}, 0);
    }
};

const Program PROGRAMS[] = {
    {"big5tocns", run_program<Big5toCNSConverter>},
    {"cnstobig5", run_program<CNStoBig5Converter>},
};

// The paths with bulk loops that this processor runs (a build over SIMDe
// runs them all).
std::vector<Isa> bulk_paths() {
    std::vector<Isa> paths;
    for (Isa isa : {Isa::plain, Isa::avx2, Isa::avx512})
        if (processor_runs(isa)) paths.push_back(isa);
    return paths;
}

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
        {"CNS units cut by blocks", test::cns_cut_by_blocks()},
        {"random bytes", test::random_bytes(300 * 1024, 3)},
        {"CNS of the code space", PROGRAMS[0].byte_loop(code_space).out},
        // Planes that change at every other character, across every edge.
        {"CNS of mixed Big5", PROGRAMS[0].byte_loop(test::mixed_big5(600 * 1024, 4)).out},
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
            Captured want = program.byte_loop(input.bytes);
            for (std::size_t chunk : CHUNKS) {
                for (Isa path : bulk_paths()) {
                    Captured got = program.run(path, input.bytes, {chunk}, 0);
                    ASSERT_TRUE(got.out == want.out)
                        << program.name << ", " << input.what << ", chunk " << chunk << ", "
                        << name_of(path);
                    ASSERT_EQ(got.err, want.err) << program.name << ", " << input.what;
                    ASSERT_EQ(got.status, want.status);
                }
            }
        }
    }
}

TEST(Paths, TheWorstCaseIsTenBytesOutForThreeIn) {
    const std::string in = worst_case_big5(256 * 1024);
    Captured got = PROGRAMS[0].fast(in, SIZE_MAX);
    EXPECT_GT(got.out.size(), in.size() * 3); // the bulk path took it with room to spare
}

// Units of every kind cut by the end of a read at every position near the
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
        Captured want = program.byte_loop(input);
        for (Isa path : bulk_paths())
            for (std::size_t chunk = 1; chunk <= 140; ++chunk) {
                Captured got = program.run(path, input, {chunk}, 0);
                ASSERT_TRUE(got.out == want.out)
                    << program.name << ", reads of " << chunk << ", " << name_of(path);
                ASSERT_EQ(got.err, want.err) << program.name << ", reads of " << chunk;
            }
    }
}

// A read may end in any state: the bytes after it, for every phase of the
// poison, could complete whatever unit is cut there (a pair in either
// plane, the rest of a designator, a Big5 trail), so that a kernel that
// looks even one byte past them gives other output.
TEST(Paths, NothingIsReadPastAReadWhateverFollowsIt) {
    std::string dense_plane1 = "\x1B$(G" + std::string(140, 'H');
    std::string planes = "\x1B$(G", ascii_and_planes, big5;
    for (int k = 0; k < 12; ++k) {
        planes += "D!D\"D#\x1B$(H!!!\"!#!$\x1B$(G";
        ascii_and_planes += "ab\x1B$(GD!D\"\x1B$(H!!\x1B(Bc";
        big5 += "\xA4@\xC9@a\xA4\x41\xA4\x42";
    }
    std::string pairs_then_designator(15 * 2, 'D');
    pairs_then_designator += "\x1B$(";
    struct Row {
        const Program& program;
        std::string in;
        std::vector<Reads> reads;
    };
    std::vector<Row> rows = {
        // Three writes to a pipe: 40 pairs, 15 more and a designator cut
        // before its last byte, then the rest.
        {PROGRAMS[1],
         "\x1B$(G" + std::string(40, 'H') + pairs_then_designator + "GDD",
         {{44, 33, 3}}},
        {PROGRAMS[1], dense_plane1, {}},
        {PROGRAMS[1], planes, {}},
        {PROGRAMS[1], ascii_and_planes, {}},
        {PROGRAMS[0], big5, {}},
    };
    for (Row& row : rows)
        if (row.reads.empty())
            for (std::size_t cut = 1; cut < row.in.size(); ++cut) row.reads.push_back({cut});
    for (const Row& row : rows) {
        const Captured want = row.program.byte_loop(row.in);
        for (Isa path : bulk_paths())
            for (const Reads& reads : row.reads)
                for (std::size_t phase = 0; phase < test::MemorySource::poison_cycle(); ++phase) {
                    const Captured got = row.program.run(path, row.in, reads, phase);
                    ASSERT_TRUE(got.out == want.out)
                        << row.program.name << ", first read " << reads[0] << ", phase " << phase
                        << ", " << name_of(path);
                }
    }
}

TEST(Paths, MessagesAreCountedOncePerFault) {
    Captured b = PROGRAMS[0].fast("\xA4", 1);
    EXPECT_EQ(b.err, "p: incomplete hanzi\n");
    Captured c = PROGRAMS[1].fast("\x1B(J\x1B$(GD", 1);
    EXPECT_EQ(c.err, "p: invalid escape sequence\np: incomplete hanzi\n");
}

} // namespace
} // namespace big5cns

namespace big5cns {
namespace {

// The pages around the I/O buffers fault: a kernel that ran past them
// would stop the program at once, in every build.
TEST(GuardedBuffersDeathTest, TouchingPastEitherBufferFaults) {
    auto started = [] {
        static const std::string abc = "abc";
        static test::MemorySource source(abc);
        static test::StringSink out, err;
        io::begin(source, true, out, err, "guard");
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
            io::Chunk chunk = io::in.read();
            volatile std::uint8_t past = chunk.data[io::Input::CAPACITY];
            (void)past;
        },
        "");
}

} // namespace
} // namespace big5cns
