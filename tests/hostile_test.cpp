// SPDX-License-Identifier: BSD-2-Clause
// Hostile input, end to end: every byte value in every state, ESC at every
// point of a designator, ESC inside Big5 text, the extreme indexes of both
// mappings, and very long lines. Expected bytes come from the plain
// statement of each filter, and from hand for the pinned cases.
#include "codes.h"
#include "process.h"
#include "reference.h"

#include <gtest/gtest.h>

namespace big5cns {
namespace {

using test::bytes;
using test::hex;

// Every byte value after the same lead-in, each followed by the same tail:
// one input that visits the byte in the state the lead-in sets up.
std::string every_byte(const std::string& lead_in, const std::string& tail) {
    std::string s;
    for (int b = 0; b < 256; ++b) s += lead_in + static_cast<char>(b) + tail;
    return s;
}

struct Hostile {
    const char* what;
    std::string input;
};

void expect_as_reference(const char* program, const char* name, const Hostile& h,
                         test::Expected (*reference)(const std::string&, const std::string&)) {
    test::Options options;
    options.argv = {name};
    test::Outcome o = test::run(program, h.input, options);
    test::Expected e = reference(h.input, name);
    EXPECT_TRUE(o.out == e.out) << name << ", " << h.what;
    EXPECT_EQ(o.err, e.err) << name << ", " << h.what;
    EXPECT_EQ(o.status, 0) << name << ", " << h.what;
}

TEST(Hostile, Big5toCNSTakesEveryByteInEveryState) {
    const std::string plane1 = bytes("A4 40"), plane2 = bytes("C9 40");
    const Hostile cases[] = {
        {"byte alone, then ASCII", every_byte("", "A")},
        {"byte after ASCII", every_byte("x", "")},
        {"byte after a plane-1 code", every_byte(plane1, "")},
        {"byte after a plane-2 code", every_byte(plane2, "")},
        {"byte as trail in plane 1", every_byte(plane1 + "\xA4", "")},
        {"byte as trail after a plane-2 code", every_byte(plane2 + "\xF9", "")},
        {"ESC inside Big5 text", bytes("A4 40 1B A4 40 1B 28 42 C9 40 1B 24 28 47 A4 1B")},
        {"8 MiB of ASCII without a newline", std::string(8 << 20, 'x')},
    };
    for (const auto& h : cases)
        expect_as_reference(BIG5TOCNS, "big5tocns", h, test::reference_big5tocns);
}

TEST(Hostile, CNStoBig5TakesEveryByteInEveryState) {
    const std::string p1 = "\x1B$(G", p2 = "\x1B$(H", ascii = "\x1B(B";
    const Hostile cases[] = {
        {"byte in ASCII", every_byte("", "")},
        {"row byte in plane 1", every_byte(p1, "!" + ascii)},
        {"row byte in plane 2", every_byte(p2, "!" + ascii)},
        {"column byte in plane 1", every_byte(p1 + "D", ascii)},
        {"column byte in plane 2", every_byte(p2 + "~", ascii)},
        {"byte after ESC", every_byte("\x1B", "")},
        {"byte after ESC (", every_byte("\x1B(", "")},
        {"byte after ESC $", every_byte("\x1B$", "")},
        {"byte after ESC $ (", every_byte("\x1B$(", "")},
        {"byte after ESC in plane 2", every_byte(p2 + "\x1B", "!!")},
    };
    for (const auto& h : cases)
        expect_as_reference(CNSTOBIG5, "cnstobig5", h, test::reference_cnstobig5);
}

TEST(Hostile, LongRunsWithoutANewline) {
    std::string hanzi;
    for (int k = 0; k < (3 << 20); ++k) hanzi += k % 3 ? "\xA4\x40" : "\xC9\x40"; // both planes
    expect_as_reference(BIG5TOCNS, "big5tocns", {"6 MiB of hanzi in one line", hanzi},
                        test::reference_big5tocns);
    std::string stream = "\x1B$(G" + std::string(8 << 20, 'D');
    expect_as_reference(CNSTOBIG5, "cnstobig5", {"8 MiB of one plane in one line", stream},
                        test::reference_cnstobig5);
}

struct Pinned {
    int status;
    const char* in;
    const char* out;
    const char* err;
};

// ESC at each point of a designator, a lone 0xFF, and the extreme indexes.
TEST(Hostile, PinnedCases) {
    const Pinned big5tocns[] = {
        {0, "FF", "", "big5tocns: incomplete hanzi\n"},
        {0, "FF FF", "1B 24 28 48 7C 70 1B 28 42", ""}, // the largest index, 14915
        {0, "80 00", "1B 24 28 47 EA D6 1B 28 42", ""}, // the smallest with a lead byte
        {0, "F9 FE", "1B 24 28 48 72 6D 1B 28 42", ""}, // the last code of the code space
        {0, "A1 40", "1B 24 28 47 21 21 1B 28 42", ""}, // the first
    };
    const Pinned cnstobig5[] = {
        {0, "FF", "FF", ""},
        {0, "1B 24 28 47 FF", "", "cnstobig5: incomplete hanzi\n"},
        {0, "1B 24 28 48 FF FF", "4F 76", ""}, // the largest index with a plane byte, 29926
        {0, "1B 24 28 47 00 00", "8E A8", ""}, // the smallest, -3135
        {0, "1B 24 28 48 7E 7E", "01 6D", ""},
        {0, "1B 1B 24 28 47 44 21", "24 28 47 44 21", "cnstobig5: invalid escape sequence\n"},
        {0, "1B 24 1B 28 47 44 21", "28 47 44 21", "cnstobig5: invalid escape sequence\n"},
        {0, "1B 24 28 1B 47 44 21", "47 44 21", "cnstobig5: invalid escape sequence\n"},
        {0, "1B 24 28 47 1B 44 44 21", "A4 40", "cnstobig5: invalid escape sequence\n"},
        {0, "1B 28 1B 42 41", "42 41", "cnstobig5: invalid escape sequence\n"},
    };
    struct Set {
        const char* path;
        const char* name;
        const Pinned* rows;
        std::size_t count;
    };
    for (const Set& set : {Set{BIG5TOCNS, "big5tocns", big5tocns, std::size(big5tocns)},
                           Set{CNSTOBIG5, "cnstobig5", cnstobig5, std::size(cnstobig5)}}) {
        test::Options options;
        options.argv = {set.name};
        for (std::size_t k = 0; k < set.count; ++k) {
            const Pinned& r = set.rows[k];
            test::Outcome o = test::run(set.path, bytes(r.in), options);
            EXPECT_EQ(hex(o.out), hex(bytes(r.out))) << set.name << " " << r.in;
            EXPECT_EQ(o.err, r.err) << set.name << " " << r.in;
            EXPECT_EQ(o.status, r.status) << set.name << " " << r.in;
        }
    }
}

} // namespace
} // namespace big5cns
