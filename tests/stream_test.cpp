// SPDX-License-Identifier: BSD-2-Clause
// The stream converters that the programs and the libraries share: the
// same bytes and faults as the plain filters for any cutting of the input
// and any output room, on every path, and through the C interface.
#include "big5cns.h"
#include "big5tocns_stream.h"
#include "cnstobig5_stream.h"
#include "codes.h"
#include "corpus.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace big5cns {
namespace {

using namespace detail; // the converters' Status, Fault and Result
using test::bytes;
using test::hex;

// What a stream gave: its bytes, and its faults as the programs print them.
struct Given {
    std::string out;
    std::string err;
    std::vector<Fault> faults;
};

// The size of each next chunk, from the input's cutter.
using Cutter = std::function<std::size_t()>;

Cutter every(std::size_t n) {
    return [n] { return n; };
}

Cutter random_cuts(std::uint32_t seed) {
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng] { return std::size_t{1} + (*rng)() % 9000; };
}

template <class Stream>
Given feed(Stream& stream, const std::string& in, const Cutter& cut, std::size_t span,
           const char* name) {
    Given run;
    std::vector<std::uint8_t> buf(span);
    auto put = [&](Result r) {
        run.out.append(reinterpret_cast<const char*>(buf.data()), r.given);
        EXPECT_LE(r.given, span);
        if (r.status == Status::fault) {
            run.faults.push_back(stream.fault());
            run.err += std::string(name) + ": " + detail::message_of(stream.fault().kind) + "\n";
        }
        return r;
    };
    // Each chunk is followed by bytes that would change the output if read:
    // each chunk's start one byte further into a cycle whose bytes complete
    // a unit of every kind, whatever state the chunk ends in.
    std::vector<std::uint8_t> chunk;
    const std::string poison = bytes("44 21 1B 24 28 48 A4 40 1B 28 42 A4 1B 24 28 47 47 48");
    auto p = reinterpret_cast<const std::uint8_t*>(in.data());
    for (std::size_t left = in.size(), count = 0; left > 0; ++count) {
        std::size_t n = std::min(cut(), left);
        chunk.assign(p, p + n);
        for (std::size_t k = 0; k < 4 * poison.size(); ++k)
            chunk.push_back(static_cast<std::uint8_t>(poison[(count + k) % poison.size()]));
        for (std::size_t k = 0; k < n;) {
            Result r = put(stream.convert(chunk.data() + k, n - k, buf.data(), span));
            EXPECT_TRUE(r.status != Status::ok || r.taken == n - k);
            k += r.taken;
        }
        p += n, left -= n;
    }
    while (put(stream.finish(buf.data(), span)).status != Status::ok) continue;
    return run;
}

struct Direction {
    const char* name;
    test::Expected (*reference)(const std::string&, const std::string&);
    Given (*run)(Isa, const std::string&, const Cutter&, std::size_t);
};

const Direction DIRECTIONS[] = {
    {"big5tocns", test::reference_big5tocns,
     [](Isa path, const std::string& in, const Cutter& cut, std::size_t span) {
         Big5toCNSConverter s(path);
         EXPECT_EQ(name_of(s.table()), std::string(name_of(path))) << "the table run";
         return feed(s, in, cut, span, "big5tocns");
     }},
    {"cnstobig5", test::reference_cnstobig5,
     [](Isa path, const std::string& in, const Cutter& cut, std::size_t span) {
         CNStoBig5Converter s(path);
         EXPECT_EQ(name_of(s.table()), std::string(name_of(path))) << "the table run";
         return feed(s, in, cut, span, "cnstobig5");
     }},
};

const Isa PATHS[] = {Isa::byte_loop, Isa::plain, Isa::avx2, Isa::avx512};

// A single ASCII byte between hanzi of alternating planes: 10 bytes out
// for 3 in.
std::string worst_case_big5(std::size_t size) {
    std::string text;
    while (text.size() < size)
        text += "\xA4\x40"
                "a\xC9\x40"
                "a";
    return text;
}

std::vector<std::pair<const char*, std::string>> corpora() {
    const std::string code_space = test::big5_code_space();
    return {
        {"code space", code_space},
        {"CNS of the code space", test::reference_big5tocns(code_space).out},
        {"mixed Big5", test::mixed_big5(200 * 1024, 21)},
        {"mixed CNS", test::mixed_cns(200 * 1024, 22)},
        {"CNS of mixed Big5", test::reference_big5tocns(test::mixed_big5(200 * 1024, 23)).out},
        {"random bytes", test::random_bytes(100 * 1024, 24)},
        {"ends in a lead byte", "abc\xA4\x40\xA4"},
        {"ends in an escape", "\x1B$(GD!\x1B$"},
        {"worst case Big5", worst_case_big5(64 * 1024)},
    };
}

class EveryPath : public testing::TestWithParam<Isa> {
  protected:
    void SetUp() override {
        if (!processor_runs(GetParam()))
            GTEST_SKIP() << "no " << name_of(GetParam()) << " on this processor";
    }
};

TEST_P(EveryPath, SameAsTheFiltersForEveryCutAndOutputRoom) {
    const Isa path = GetParam();
    const std::size_t chunks[] = {1, 2, 3, 7, 65535, 65536, 65537, SIZE_MAX};
    const std::size_t spans[] = {1, 2, 3, 5, 300, 4096, 1 << 20}; // 300: the end of a small room
    for (const auto& [what, in] : corpora()) {
        for (const Direction& d : DIRECTIONS) {
            const test::Expected want = d.reference(in, d.name);
            auto check = [&](const Cutter& cut, std::size_t span, const std::string& how) {
                Given got = d.run(path, in, cut, span);
                ASSERT_TRUE(got.out == want.out) << d.name << ", " << what << ", " << how;
                ASSERT_EQ(got.err, want.err) << d.name << ", " << what << ", " << how;
            };
            for (std::size_t chunk : chunks)
                for (std::size_t span : spans) {
                    // A byte a call both ways adds nothing over either alone.
                    if (chunk < 8 && span < 8 && in.size() > 100000) continue;
                    check(every(chunk), span,
                          "chunk " + std::to_string(chunk) + ", span " + std::to_string(span));
                }
            check(random_cuts(7), 5, "random cuts, span 5");
            check(random_cuts(8), 1 << 16, "random cuts, span 64 KiB");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, testing::ValuesIn(PATHS),
                         [](const testing::TestParamInfo<Isa>& info) {
                             return std::string(info.param == Isa::byte_loop ? "byte_loop"
                                                                             : name_of(info.param));
                         });

// BIG5CNS_ISA caps the path of a stream made with none asked for: never
// above what the processor has, ignored where it names no path, and read
// once. Each row runs in a process of its own, which reads it first.
TEST(PathsDeathTest, TheEnvironmentCapsThePathOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Isa fastest = isa_within(Isa::avx512);
    const std::pair<const char*, Isa> rows[] = {
        {"plain", Isa::plain}, {"avx2", isa_within(Isa::avx2)},
        {"avx512", fastest},   {"byte loop", fastest},
        {"AVX2", fastest},     {"", fastest},
    };
    for (const auto& [value, want] : rows) {
        EXPECT_EXIT(
            {
                ::setenv("BIG5CNS_ISA", value, 1);
                const bool capped =
                    Big5toCNSConverter().isa() == want && CNStoBig5Converter().table() == want;
                ::setenv("BIG5CNS_ISA", "plain", 1); // too late
                std::exit(capped && best_isa() == want ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "BIG5CNS_ISA=" << value;
    }
}

// Where the output fills up, whatever the unit: inside a designator, a
// character, or between them; each call gives as much as fits.
TEST(Stream, AFullOutputGivesEveryByteThatFits) {
    const std::string in = bytes("41 A4 40 C9 40 A4 41 42");
    for (std::size_t span = 1; span <= 8; ++span) {
        Big5toCNSConverter s(Isa::byte_loop);
        std::string out;
        std::vector<std::uint8_t> buf(span);
        auto p = reinterpret_cast<const std::uint8_t*>(in.data());
        for (std::size_t left = in.size(); left > 0;) {
            Result r = s.convert(p, left, buf.data(), span);
            out.append(reinterpret_cast<const char*>(buf.data()), r.given);
            if (r.status == Status::output_full) {
                EXPECT_EQ(r.given, span) << span;
            }
            p += r.taken, left -= r.taken;
        }
        while (true) {
            Result r = s.finish(buf.data(), span);
            out.append(reinterpret_cast<const char*>(buf.data()), r.given);
            if (r.status == Status::ok) break;
        }
        EXPECT_EQ(hex(out), hex(test::reference_big5tocns(in).out)) << span;
    }
}

struct FaultRow {
    const char* program;
    const char* in;     // hex
    const char* faults; // "kind@position ...": h incomplete hanzi, e invalid escape
};

const FaultRow FAULT_ROWS[] = {
    {"big5tocns", "A4", "h@0"},
    {"big5tocns", "41 A4 40 A4", "h@3"},
    {"big5tocns", "A4 40 A4 41 0A", ""},
    {"cnstobig5", "1B 28 4A 61 62 63", "e@0"},
    {"cnstobig5", "61 1B 24 29 47", "e@1"},
    {"cnstobig5", "1B 1B 28 42", "e@0"}, // the second ESC breaks the first
    {"cnstobig5", "1B 28 4A 1B 28 4A", "e@0 e@3"},
    {"cnstobig5", "1B", "e@0"},
    {"cnstobig5", "1B 24 28 47 44 21 1B 24", "e@6"},
    {"cnstobig5", "1B 24 28 47 44", "h@4"},
    {"cnstobig5", "1B 24 28 47 44 1B 41 42", ""}, // ESC as a column byte
    {"cnstobig5", "1B 24 28 48 1B 58 21 21 1B 28 42 61 1B 24 28", "e@4 e@12"},
};

TEST(Stream, FaultsHaveTheirKindAndThePositionWhereTheyStart) {
    for (const FaultRow& row : FAULT_ROWS) {
        const std::string in = bytes(row.in);
        const Direction& d = DIRECTIONS[std::string(row.program) == "big5tocns" ? 0 : 1];
        for (Isa path : {Isa::byte_loop, best_isa()}) {
            for (std::size_t chunk = 1; chunk <= in.size() + 1; ++chunk) {
                Given got = d.run(path, in, every(chunk), 1);
                std::string faults;
                for (const Fault& f : got.faults)
                    faults += std::string(faults.empty() ? "" : " ") +
                              (f.kind == FaultKind::incomplete_hanzi ? "h@" : "e@") +
                              std::to_string(f.position);
                EXPECT_EQ(faults, row.faults)
                    << row.program << " " << row.in << ", chunk " << chunk;
            }
        }
    }
}

TEST(Stream, ALastFaultIsClearedByTheNextCall) {
    CNStoBig5Converter s;
    std::uint8_t out[8];
    const std::string in = bytes("1B 28 4A 61");
    auto p = reinterpret_cast<const std::uint8_t*>(in.data());
    Result r = s.convert(p, in.size(), out, sizeof out);
    EXPECT_EQ(r.status, Status::fault);
    EXPECT_EQ(r.taken, 3u);
    EXPECT_EQ(s.fault().kind, FaultKind::invalid_escape);
    r = s.convert(p + 3, 1, out, sizeof out);
    EXPECT_EQ(r.status, Status::ok);
    EXPECT_EQ(s.fault().kind, FaultKind::none);
}

// ok from convert means that nothing it converted is held back: after it,
// finish gives only the return to ASCII (Big5 to CNS, in a plane), for
// every cut of the input and any room the call had.
TEST_P(EveryPath, OkFromConvertHoldsNothingBack) {
    const std::string texts[] = {test::mixed_big5(1024, 41), test::mixed_cns(1024, 42)};
    for (std::size_t d = 0; d < 2; ++d) {
        for (std::size_t n = 0; n <= texts[d].size(); ++n) {
            for (std::size_t room : {0, 1, 3, 4096}) {
                auto check = [&](auto converter) {
                    std::vector<std::uint8_t> buf(room + 8);
                    const Result r =
                        converter.convert(reinterpret_cast<const std::uint8_t*>(texts[d].data()), n,
                                          buf.data(), room);
                    if (r.status != Status::ok) return;
                    const bool in_plane = converter.shift_state() != SHIFT_ASCII;
                    std::string after;
                    for (Status s = Status::fault; s != Status::ok;) {
                        std::uint8_t end[64];
                        const Result f = converter.finish(end, sizeof end);
                        after.append(reinterpret_cast<const char*>(end), f.given);
                        s = f.status;
                    }
                    const std::string want = d == 0 && in_plane ? "\x1B(B" : "";
                    ASSERT_EQ(hex(after), hex(want))
                        << DIRECTIONS[d].name << ", " << n << " bytes, room " << room;
                };
                if (d == 0)
                    check(Big5toCNSConverter(GetParam()));
                else
                    check(CNStoBig5Converter(GetParam()));
            }
        }
    }
}

// The C interface over the same corpora, in chunks and small spans: its
// pointers and counts move exactly by what was taken and given.
TEST(CInterface, SameAsTheFilters) {
    for (const auto& [what, in] : corpora()) {
        for (big5cns_direction direction : {BIG5CNS_BIG5_TO_CNS, BIG5CNS_CNS_TO_BIG5}) {
            const Direction& d = DIRECTIONS[direction];
            big5cns_stream s;
            big5cns_init(&s, direction);
            std::string out, err;
            unsigned char buf[5];
            unsigned char* o = buf;
            std::size_t room = sizeof buf;
            auto put = [&](big5cns_status status) {
                out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(o - buf));
                EXPECT_EQ(room, sizeof buf - static_cast<std::size_t>(o - buf));
                o = buf, room = sizeof buf;
                if (status == BIG5CNS_FAULT)
                    err += std::string(d.name) + ": " +
                           big5cns_fault_message(big5cns_last_fault(&s).kind) + "\n";
                return status;
            };
            auto p = reinterpret_cast<const unsigned char*>(in.data());
            for (std::size_t at = 0; at < in.size(); at += 4099) {
                const unsigned char* chunk = p + at;
                std::size_t left = std::min<std::size_t>(4099, in.size() - at);
                while (put(big5cns_convert(&s, &chunk, &left, &o, &room)) != BIG5CNS_OK) continue;
                EXPECT_EQ(left, 0u);
                EXPECT_EQ(chunk, p + std::min<std::size_t>(at + 4099, in.size()));
            }
            while (put(big5cns_finish(&s, &o, &room)) != BIG5CNS_OK) continue;
            const test::Expected want = d.reference(in, d.name);
            EXPECT_TRUE(out == want.out) << d.name << ", " << what;
            EXPECT_EQ(err, want.err) << d.name << ", " << what;
        }
    }
}

TEST(CInterface, VersionOfHeaderLibraryAndBuildAgree) {
    EXPECT_STREQ(big5cns_version(), BIG5CNS_VERSION);
    EXPECT_STREQ(BIG5CNS_VERSION, PROJECT_VERSION);
    EXPECT_EQ(BIG5CNS_VERSION_NUMBER,
              BIG5CNS_VERSION_MAJOR * 10000 + BIG5CNS_VERSION_MINOR * 100 + BIG5CNS_VERSION_PATCH);
}

} // namespace
} // namespace big5cns
