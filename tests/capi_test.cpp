// SPDX-License-Identifier: BSD-2-Clause
// The C interface's answer to every call a C program can make: misuse,
// streams never started or written over, NULLs, sizes up to SIZE_MAX,
// calls after finish, copies; and what its statuses promise.
#include "big5cns.h"
#include "big5cns.hpp"
#include "big5tocns_stream.h"
#include "cnstobig5_stream.h"
#include "codes.h"
#include "corpus.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace big5cns {
namespace {

using test::bytes;
using test::hex;

// A stream and an output buffer, with the bytes given so far.
struct CRun {
    big5cns_stream s;
    std::vector<unsigned char> buf = std::vector<unsigned char>(64);
    std::string out;

    explicit CRun(big5cns_direction d) { EXPECT_EQ(big5cns_init(&s, d), BIG5CNS_OK); }

    big5cns_status convert(const std::string& in, std::size_t* in_left_after = nullptr) {
        auto p = reinterpret_cast<const unsigned char*>(in.data());
        std::size_t left = in.size();
        unsigned char* o = buf.data();
        std::size_t room = buf.size();
        big5cns_status st = big5cns_convert(&s, &p, &left, &o, &room);
        out.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(o - buf.data()));
        if (in_left_after) *in_left_after = left;
        return st;
    }
    big5cns_status finish() {
        unsigned char* o = buf.data();
        std::size_t room = buf.size();
        big5cns_status st = big5cns_finish(&s, &o, &room);
        out.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(o - buf.data()));
        return st;
    }
};

TEST(CInterface, InitRefusesANullStreamAndAnUnknownDirection) {
    EXPECT_EQ(big5cns_init(nullptr, BIG5CNS_BIG5_TO_CNS), BIG5CNS_INVALID_CALL);
    for (big5cns_direction d : {-1, 2, 7, INT32_MAX, INT32_MIN}) {
        big5cns_stream s;
        EXPECT_EQ(big5cns_init(&s, BIG5CNS_BIG5_TO_CNS), BIG5CNS_OK);
        EXPECT_EQ(big5cns_init(&s, d), BIG5CNS_INVALID_CALL) << d;
        unsigned char buf[8], *o = buf;
        std::size_t room = sizeof buf;
        const unsigned char* in = buf;
        std::size_t left = 1;
        EXPECT_EQ(big5cns_convert(&s, &in, &left, &o, &room), BIG5CNS_INVALID_CALL) << d;
        EXPECT_EQ(big5cns_finish(&s, &o, &room), BIG5CNS_INVALID_CALL) << d;
        EXPECT_EQ(o, buf);
        EXPECT_EQ(left, 1u);
    }
}

// Each row: a call, and what it must give on a started Big5-to-CNS stream
// that holds a lead byte. A refused call moves no pointer and no count.
TEST(CInterface, NullsAndEmptySpansHaveTheirDefinedAnswer) {
    struct Row {
        const char* what;
        bool null_in, null_in_left, null_in_data;
        std::size_t in_size;
        bool null_out, null_out_left, null_out_data;
        std::size_t out_size;
        big5cns_status want;
    };
    const Row rows[] = {
        {"an empty chunk", false, false, false, 0, false, false, false, 8, BIG5CNS_OK},
        {"no input data, none to take", false, false, true, 0, false, false, false, 8, BIG5CNS_OK},
        {"no input data, some to take", false, false, true, 1, false, false, false, 8,
         BIG5CNS_INVALID_CALL},
        {"no input count", false, true, false, 1, false, false, false, 8, BIG5CNS_INVALID_CALL},
        {"no output data, no room", false, false, false, 1, false, false, true, 0,
         BIG5CNS_OUTPUT_FULL},
        {"no output data, room", false, false, false, 1, false, false, true, 8,
         BIG5CNS_INVALID_CALL},
        {"no output pointer", false, false, false, 1, true, false, false, 8, BIG5CNS_INVALID_CALL},
        {"no output count", false, false, false, 1, false, true, false, 8, BIG5CNS_INVALID_CALL},
        {"no input, so finish", true, false, false, 0, false, false, false, 8, BIG5CNS_FAULT},
        {"no input and no output data, so start again", true, false, false, 0, false, false, true,
         0, BIG5CNS_OK},
        {"no input and no output, so start again", true, true, false, 0, true, true, false, 0,
         BIG5CNS_OK},
    };
    for (const Row& row : rows) {
        CRun run(BIG5CNS_BIG5_TO_CNS);
        ASSERT_EQ(run.convert(bytes("A4 40 A4")), BIG5CNS_OK); // in plane 1, A4 held
        const std::string in = bytes("40");
        const unsigned char* p = row.null_in_data ? nullptr : (const unsigned char*)in.data();
        std::size_t in_left = row.in_size;
        unsigned char buf[8], *o = row.null_out_data ? nullptr : buf;
        std::size_t room = row.out_size;
        const big5cns_status got = big5cns_convert(
            &run.s, row.null_in ? nullptr : &p, row.null_in_left ? nullptr : &in_left,
            row.null_out ? nullptr : &o, row.null_out_left ? nullptr : &room);
        EXPECT_EQ(got, row.want) << row.what;
        if (got == BIG5CNS_INVALID_CALL) {
            EXPECT_EQ(in_left, row.in_size) << row.what;
            EXPECT_EQ(room, row.out_size) << row.what;
        }
        if (got == BIG5CNS_OK && !row.null_in) {
            EXPECT_EQ(in_left, 0u) << row.what;
        }
    }
    big5cns_stream s;
    ASSERT_EQ(big5cns_init(&s, BIG5CNS_CNS_TO_BIG5), BIG5CNS_OK);
    unsigned char* o = nullptr;
    std::size_t room = 0;
    EXPECT_EQ(big5cns_finish(nullptr, &o, &room), BIG5CNS_INVALID_CALL);
    EXPECT_EQ(big5cns_finish(&s, nullptr, &room), BIG5CNS_INVALID_CALL);
    EXPECT_EQ(big5cns_finish(&s, &o, nullptr), BIG5CNS_INVALID_CALL);
    EXPECT_EQ(big5cns_finish(&s, &o, &room), BIG5CNS_OK); // nothing to give
    EXPECT_EQ(big5cns_convert(nullptr, nullptr, nullptr, nullptr, nullptr), BIG5CNS_INVALID_CALL);
    EXPECT_EQ(big5cns_last_fault(nullptr).kind, BIG5CNS_NO_FAULT);
}

// With no room, a call takes what gives nothing yet, as ever, and says
// OUTPUT_FULL, taking nothing, where the input gives output: at once, or
// after a unit that gives none, as a designator before a pair.
TEST(CInterface, NoRoomTakesWhatGivesNothingYet) {
    struct Row {
        big5cns_direction way;
        const char* before; // converted first, into room
        const char* in;     // then into none
        big5cns_status want;
        std::size_t left; // of in
    };
    const Row rows[] = {
        {BIG5CNS_BIG5_TO_CNS, "", "A4", BIG5CNS_OK, 0},             // a lead byte waits
        {BIG5CNS_BIG5_TO_CNS, "", "41", BIG5CNS_OUTPUT_FULL, 1},    // ASCII gives itself
        {BIG5CNS_BIG5_TO_CNS, "", "A4 40", BIG5CNS_OUTPUT_FULL, 2}, // a pair
        {BIG5CNS_BIG5_TO_CNS, "A4", "40", BIG5CNS_OUTPUT_FULL, 1},  // the trail of one held
        {BIG5CNS_CNS_TO_BIG5, "", "1B 24 28 47", BIG5CNS_OK, 0},    // a designator
        {BIG5CNS_CNS_TO_BIG5, "", "1B 24", BIG5CNS_OK, 0},          // half of one
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47", "44", BIG5CNS_OK, 0},  // a row byte waits
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47 44", "21", BIG5CNS_OUTPUT_FULL, 1},  // its column
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47", "44 21", BIG5CNS_OUTPUT_FULL, 2},  // a pair
        {BIG5CNS_CNS_TO_BIG5, "", "41", BIG5CNS_OUTPUT_FULL, 1},                // ASCII
        {BIG5CNS_CNS_TO_BIG5, "", "1B 24 28 47 44 21", BIG5CNS_OUTPUT_FULL, 0}, // pair held back
    };
    for (const Row& row : rows) {
        CRun run(row.way);
        ASSERT_EQ(run.convert(bytes(row.before)), BIG5CNS_OK) << row.in;
        const std::string in = bytes(row.in);
        auto p = reinterpret_cast<const unsigned char*>(in.data());
        std::size_t left = in.size(), room = 0;
        unsigned char* o = nullptr;
        EXPECT_EQ(big5cns_convert(&run.s, &p, &left, &o, &room), row.want) << row.in;
        EXPECT_EQ(left, row.left) << row.in;
    }
}

// in == NULL as iconv(3) has it: with an output, the stream's end is
// written as by finish; without one, the stream starts again.
TEST(CInterface, NullInputFlushesOrStartsAgainAsIconvDoes) {
    for (const char* text : {"A4 40", "41", "A4 40 A4"}) {
        CRun by_finish(BIG5CNS_BIG5_TO_CNS), by_null(BIG5CNS_BIG5_TO_CNS);
        by_finish.convert(bytes(text));
        by_null.convert(bytes(text));
        big5cns_status a, b;
        do {
            a = by_finish.finish();
            unsigned char* o = by_null.buf.data();
            std::size_t room = by_null.buf.size();
            b = big5cns_convert(&by_null.s, nullptr, nullptr, &o, &room);
            by_null.out.append((char*)by_null.buf.data(), (std::size_t)(o - by_null.buf.data()));
            EXPECT_EQ(a, b) << text;
        } while (a != BIG5CNS_OK);
        EXPECT_EQ(hex(by_null.out), hex(by_finish.out)) << text;
    }
    CRun run(BIG5CNS_BIG5_TO_CNS);
    run.convert(bytes("A4 40 A4"));
    EXPECT_EQ(big5cns_convert(&run.s, nullptr, nullptr, nullptr, nullptr), BIG5CNS_OK);
    run.out.clear();
    run.convert("a");
    EXPECT_EQ(run.finish(), BIG5CNS_OK); // the lead byte was dropped, with no fault
    EXPECT_EQ(run.out, "a");             // and the stream is in ASCII again
}

// After finish has given ok the stream starts a new text exactly as a new
// stream would, offsets from 0; until then, convert is refused.
TEST(CInterface, AfterFinishANewTextStartsAsOnAFreshStream) {
    struct Row {
        big5cns_direction d;
        const char* text;
    };
    const Row rows[] = {
        {BIG5CNS_BIG5_TO_CNS, "A4 40"},
        {BIG5CNS_BIG5_TO_CNS, "41 A4 40 A4"},
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47 44 21"},
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47 44 21 1B 24"},
    };
    for (const Row& row : rows) {
        CRun once(row.d), twice(row.d);
        std::vector<big5cns_fault> faults_once, faults_twice;
        auto text = [&](CRun& r, std::vector<big5cns_fault>& faults) {
            EXPECT_EQ(r.convert(bytes(row.text)), BIG5CNS_OK);
            for (big5cns_status st; (st = r.finish()) != BIG5CNS_OK;) {
                faults.push_back(big5cns_last_fault(&r.s));
                // Finishing: convert is refused, and changes nothing.
                EXPECT_EQ(r.convert("a"), BIG5CNS_INVALID_CALL);
            }
        };
        text(once, faults_once);
        text(twice, faults_twice);
        const std::string first = twice.out;
        std::vector<big5cns_fault> first_faults = faults_twice;
        faults_twice.clear();
        text(twice, faults_twice);
        EXPECT_EQ(hex(first), hex(once.out)) << row.text;
        EXPECT_EQ(hex(twice.out), hex(once.out + once.out)) << row.text;
        ASSERT_EQ(faults_twice.size(), faults_once.size()) << row.text;
        for (std::size_t k = 0; k < faults_once.size(); ++k) {
            EXPECT_EQ(faults_twice[k].kind, faults_once[k].kind) << row.text;
            EXPECT_EQ(faults_twice[k].offset, faults_once[k].offset) << row.text;
        }
    }
}

// A caller that means "room enough" by SIZE_MAX, or a size whose end would
// wrap past the top of memory: no pointer arithmetic overflows.
TEST(CInterface, SizesUpToSizeMaxAreSafe) {
    for (big5cns_direction d : {BIG5CNS_BIG5_TO_CNS, BIG5CNS_CNS_TO_BIG5}) {
        CRun run(d);
        const std::string in = bytes("41 A4 40 1B 24 28 47 44 21 A4");
        auto p = reinterpret_cast<const unsigned char*>(in.data());
        std::size_t left = in.size();
        std::vector<unsigned char> buf(4 * in.size() + 256);
        unsigned char* o = buf.data();
        std::size_t room = SIZE_MAX;
        EXPECT_EQ(big5cns_convert(&run.s, &p, &left, &o, &room), BIG5CNS_OK);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(room, SIZE_MAX - static_cast<std::size_t>(o - buf.data()));
        room = SIZE_MAX;
        while (big5cns_finish(&run.s, &o, &room) != BIG5CNS_OK) room = SIZE_MAX;
    }
}

TEST(CInterface, AFaultMessageForEveryValue) {
    EXPECT_STREQ(big5cns_fault_message(BIG5CNS_NO_FAULT), "");
    EXPECT_STREQ(big5cns_fault_message(BIG5CNS_INCOMPLETE_HANZI), "incomplete hanzi");
    EXPECT_STREQ(big5cns_fault_message(BIG5CNS_INVALID_ESCAPE), "invalid escape sequence");
    for (big5cns_fault_kind k : {-1, 3, 9, INT32_MAX, INT32_MIN})
        EXPECT_STREQ(big5cns_fault_message(k), "unknown fault") << k;
}

// A stream copied between calls goes on as the original does.
TEST(CInterface, ACopyGoesOnAsTheOriginal) {
    for (auto [d, head, tail] : {std::tuple{BIG5CNS_BIG5_TO_CNS, "A4 40 A4", "40 41"},
                                 std::tuple{BIG5CNS_CNS_TO_BIG5, "1B 24 28 48 21", "21 1B 28"},
                                 std::tuple{BIG5CNS_CNS_TO_BIG5, "1B 24", "28 47 44 21 1B"}}) {
        CRun a(d);
        a.convert(bytes(head));
        CRun b = a;
        b.out.clear();
        a.out.clear();
        a.convert(bytes(tail));
        b.convert(bytes(tail));
        while (a.finish() != BIG5CNS_OK) continue;
        while (b.finish() != BIG5CNS_OK) continue;
        EXPECT_EQ(hex(b.out), hex(a.out)) << head;
    }
}

// A stream never started, or with any byte written over by any value: each
// call is refused, or converts within its spans from the stream's own bytes.
// Under the sanitizers, a read or write out of bounds stops the test.
TEST(CInterface, ADamagedStreamIsRefusedOrStaysInBounds) {
    big5cns_stream zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    unsigned char buf[8], *o = buf;
    std::size_t room = sizeof buf;
    EXPECT_EQ(big5cns_finish(&zeroed, &o, &room), BIG5CNS_INVALID_CALL);
    EXPECT_EQ(big5cns_last_fault(&zeroed).kind, BIG5CNS_NO_FAULT);

    for (big5cns_direction d : {BIG5CNS_BIG5_TO_CNS, BIG5CNS_CNS_TO_BIG5}) {
        CRun good(d);
        good.convert(bytes(d == BIG5CNS_BIG5_TO_CNS ? "A4 40 A4" : "1B 24 28 47 44 21 44"));
        for (std::size_t at = 0; at < sizeof(big5cns_stream); ++at) {
            for (int value = 0; value < 256; ++value) {
                big5cns_stream s = good.s;
                s.opaque.bytes[at] = static_cast<unsigned char>(value);
                // Exactly the room given, on the heap, so that the
                // sanitizer sees a byte past it.
                std::vector<unsigned char> out(8);
                const unsigned char one = 0x40, *in = &one;
                std::size_t left = 1;
                unsigned char* op = out.data();
                std::size_t out_left = out.size();
                big5cns_status st = big5cns_convert(&s, &in, &left, &op, &out_left);
                ASSERT_TRUE(st >= BIG5CNS_OK && st <= BIG5CNS_INVALID_CALL);
                ASSERT_EQ(out_left + static_cast<std::size_t>(op - out.data()), out.size());
                for (int k = 0; k < 4 && st != BIG5CNS_INVALID_CALL; ++k) {
                    op = out.data(), out_left = out.size();
                    st = big5cns_finish(&s, &op, &out_left);
                    ASSERT_EQ(out_left + static_cast<std::size_t>(op - out.data()), out.size());
                    if (st == BIG5CNS_OK) break;
                }
                ASSERT_LE(big5cns_last_fault(&s).kind, BIG5CNS_INVALID_ESCAPE);
            }
        }
    }
    std::mt19937 rng(5);
    for (int k = 0; k < 10000; ++k) {
        big5cns_stream s;
        for (unsigned char& b : s.opaque.bytes) b = static_cast<unsigned char>(rng());
        o = buf, room = sizeof buf;
        EXPECT_EQ(big5cns_finish(&s, &o, &room), BIG5CNS_INVALID_CALL);
    }
}

// A call with no input while a unit is held takes and gives nothing: the
// held byte waits for the next chunk, and the whole comes out as at once.
TEST(CInterface, AnEmptyChunkLeavesAHeldUnitWaiting) {
    struct Row {
        big5cns_direction d;
        const char* head; // ends inside a unit
        const char* tail;
    };
    const Row rows[] = {
        {BIG5CNS_BIG5_TO_CNS, "41 A4", "40 42"},                // a lead byte
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47 44", "21 44 22"},    // a row byte
        {BIG5CNS_CNS_TO_BIG5, "61 1B 24", "28 48 21 21 1B 28"}, // part of a designator
    };
    for (const Row& row : rows) {
        CRun cut(row.d), whole(row.d);
        EXPECT_EQ(cut.convert(bytes(row.head)), BIG5CNS_OK);
        const std::string given = cut.out;
        std::size_t in_left = 99;
        EXPECT_EQ(cut.convert("", &in_left), BIG5CNS_OK) << row.head;
        EXPECT_EQ(in_left, 0u) << row.head;
        EXPECT_EQ(cut.out, given) << row.head;
        cut.convert(bytes(row.tail));
        while (cut.finish() != BIG5CNS_OK) continue;
        whole.convert(bytes(row.head) + bytes(row.tail));
        while (whole.finish() != BIG5CNS_OK) continue;
        EXPECT_EQ(hex(cut.out), hex(whole.out)) << row.head;
    }
}

// After a call that reported a fault, the next call of any kind reports
// none, unless it finds one of its own; in the converters, and through the
// C interface, refused calls included.
TEST(CInterface, AFaultIsForgottenByTheNextCall) {
    struct Row {
        big5cns_direction d;
        const char* in;      // then finish, if convert gave no fault
        const char* next;    // the call after the fault
        big5cns_status want; // what it gives
    };
    const Row rows[] = {
        {BIG5CNS_BIG5_TO_CNS, "A4", "finish", BIG5CNS_OK},
        {BIG5CNS_BIG5_TO_CNS, "A4", "convert a", BIG5CNS_INVALID_CALL},
        {BIG5CNS_BIG5_TO_CNS, "A4", "convert nothing", BIG5CNS_INVALID_CALL},
        {BIG5CNS_BIG5_TO_CNS, "A4", "flush", BIG5CNS_OK},
        {BIG5CNS_BIG5_TO_CNS, "A4", "start again", BIG5CNS_OK},
        {BIG5CNS_CNS_TO_BIG5, "1B 28 4A", "finish", BIG5CNS_OK},
        {BIG5CNS_CNS_TO_BIG5, "1B 28 4A", "convert a", BIG5CNS_OK},
        {BIG5CNS_CNS_TO_BIG5, "1B 28 4A", "convert nothing", BIG5CNS_OK},
        {BIG5CNS_CNS_TO_BIG5, "1B 28 4A", "flush", BIG5CNS_OK},
        {BIG5CNS_CNS_TO_BIG5, "1B 28 4A", "convert no output", BIG5CNS_INVALID_CALL},
        {BIG5CNS_CNS_TO_BIG5, "1B 28 4A", "convert ESC ( J", BIG5CNS_FAULT},
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47 44", "finish", BIG5CNS_OK},
        {BIG5CNS_CNS_TO_BIG5, "1B 24 28 47 44", "convert a", BIG5CNS_INVALID_CALL},
    };
    for (const Row& row : rows) {
        CRun run(row.d);
        if (run.convert(bytes(row.in)) != BIG5CNS_FAULT) {
            ASSERT_EQ(run.finish(), BIG5CNS_FAULT);
        }
        ASSERT_NE(big5cns_last_fault(&run.s).kind, BIG5CNS_NO_FAULT);
        const std::string next = row.next;
        unsigned char buf[16], *o = buf;
        std::size_t room = sizeof buf;
        big5cns_status got;
        if (next == "finish")
            got = run.finish();
        else if (next == "convert a")
            got = run.convert("a");
        else if (next == "convert nothing")
            got = run.convert("");
        else if (next == "convert ESC ( J")
            got = run.convert(bytes("1B 28 4A"));
        else if (next == "flush")
            got = big5cns_convert(&run.s, nullptr, nullptr, &o, &room);
        else if (next == "start again")
            got = big5cns_convert(&run.s, nullptr, nullptr, nullptr, nullptr);
        else { // input, and no output pointer
            const unsigned char* in = buf;
            std::size_t left = 1;
            got = big5cns_convert(&run.s, &in, &left, nullptr, &room);
        }
        EXPECT_EQ(got, row.want) << row.in << ", then " << row.next;
        EXPECT_EQ(big5cns_last_fault(&run.s).kind == BIG5CNS_NO_FAULT, got != BIG5CNS_FAULT)
            << row.in << ", then " << row.next;
    }
    // The converters themselves, where a finish that gives ok after a
    // fault does not start the stream again.
    for (Isa path : {Isa::byte_loop, best_isa()}) {
        std::uint8_t out[16];
        Big5toCNSConverter b(path);
        b.convert(reinterpret_cast<const std::uint8_t*>("\xA4"), 1, out, sizeof out);
        EXPECT_EQ(b.finish(out, sizeof out).status, detail::Status::fault);
        EXPECT_EQ(b.finish(out, sizeof out).status, detail::Status::ok);
        EXPECT_EQ(b.fault().kind, detail::FaultKind::none);
        CNStoBig5Converter c(path);
        EXPECT_EQ(c.convert(reinterpret_cast<const std::uint8_t*>("\x1B(J"), 3, out, 16).status,
                  detail::Status::fault);
        EXPECT_EQ(c.finish(out, sizeof out).status, detail::Status::ok);
        EXPECT_EQ(c.fault().kind, detail::FaultKind::none);
    }
}

// The C++ interface is the C one: same bytes, faults and statuses.
TEST(CPlusPlusInterface, SameAsTheFilters) {
    const std::string big5 = test::mixed_big5(64 * 1024, 31);
    const std::string cns = test::reference_big5tocns(big5).out;
    auto run = [](auto stream, const std::string& in) {
        test::Expected got;
        std::uint8_t buf[7];
        auto p = reinterpret_cast<const std::uint8_t*>(in.data());
        for (std::size_t left = in.size();;) {
            Result r =
                left ? stream.convert(p, left, buf, sizeof buf) : stream.finish(buf, sizeof buf);
            got.out.append(reinterpret_cast<char*>(buf), r.given);
            p += r.taken, left -= r.taken;
            if (r.status == Status::fault) got.err += fault_message(stream.fault().kind);
            if (r.status == Status::ok && left == 0 && r.taken == 0 && r.given == 0) break;
        }
        return got;
    };
    auto messages = [](std::string err, const char* name) {
        for (std::size_t at; (at = err.find(std::string(name) + ": ")) != std::string::npos;)
            err.erase(at, std::strlen(name) + 2);
        for (std::size_t at; (at = err.find('\n')) != std::string::npos;) err.erase(at, 1);
        return err;
    };
    const test::Expected b2c = run(Big5toCNSStream(), big5), c2b = run(CNStoBig5Stream(), cns);
    EXPECT_TRUE(b2c.out == cns);
    EXPECT_EQ(b2c.err, messages(test::reference_big5tocns(big5).err, "big5tocns"));
    EXPECT_TRUE(c2b.out == test::reference_cnstobig5(cns).out);
    EXPECT_EQ(c2b.err, messages(test::reference_cnstobig5(cns).err, "cnstobig5"));
    static_assert(sizeof(Big5toCNSStream) == sizeof(big5cns_stream));
    EXPECT_STREQ(version(), BIG5CNS_VERSION);
}

// The C++ header's other forms give the same: a direction chosen at run
// time, text and chars, spans, and one call over std::string and
// std::vector with the faults counted.
TEST(CPlusPlusInterface, EveryFormGivesTheSameBytesAndFaults) {
    const std::string big5 = test::mixed_big5(16 * 1024, 32);
    const std::string cns = test::reference_big5tocns(big5).out;
    for (auto [direction, in] :
         {std::pair{Direction::big5_to_cns, big5}, std::pair{Direction::cns_to_big5, cns}}) {
        const test::Expected want = direction == Direction::big5_to_cns
                                        ? test::reference_big5tocns(in, "")
                                        : test::reference_cnstobig5(in, "");
        const std::size_t faults =
            static_cast<std::size_t>(std::count(want.err.begin(), want.err.end(), '\n'));
        AnyStream text(direction), span(direction);
        std::string by_text, by_span;
        char buf[5];
        std::uint8_t bytes_buf[5];
        std::string_view rest = in;
        auto p = reinterpret_cast<const std::uint8_t*>(in.data());
        for (std::size_t left = in.size(); !rest.empty() || left > 0;) {
            if (!rest.empty()) {
                const Result r = text.convert(rest, buf, sizeof buf);
                by_text.append(buf, r.given);
                rest.remove_prefix(r.taken);
            }
            if (left > 0) {
                const Result r = span.convert(std::span(p, left), std::span(bytes_buf));
                by_span.append(reinterpret_cast<char*>(bytes_buf), r.given);
                p += r.taken, left -= r.taken;
            }
        }
        // The call that gives ok may give bytes too.
        for (Result r{0, 0, Status::output_full}; r.status != Status::ok;) {
            r = text.finish(buf, sizeof buf);
            by_text.append(buf, r.given);
        }
        for (Result r{0, 0, Status::output_full}; r.status != Status::ok;) {
            r = span.finish(std::span(bytes_buf));
            by_span.append(reinterpret_cast<char*>(bytes_buf), r.given);
        }
        EXPECT_TRUE(by_text == want.out);
        EXPECT_TRUE(by_span == want.out);
        const Conversion<std::string> whole = convert(direction, in);
        EXPECT_TRUE(whole.out == want.out);
        EXPECT_EQ(whole.faults, faults);
        const Conversion<std::vector<std::uint8_t>> vec =
            convert(direction, std::vector<std::uint8_t>(in.begin(), in.end()));
        EXPECT_TRUE(std::string(vec.out.begin(), vec.out.end()) == want.out);
        EXPECT_EQ(vec.faults, faults);
        EXPECT_LE(whole.out.size(), output_bound(direction, in.size()));
    }
    const Conversion<std::string> c = convert(Direction::big5_to_cns, "a\xA4");
    EXPECT_EQ(c.faults, 1u);
    EXPECT_EQ(c.first_fault.kind, FaultKind::incomplete_hanzi);
    EXPECT_EQ(c.first_fault.offset, 1u);
    EXPECT_EQ(version_number(), static_cast<std::uint32_t>(BIG5CNS_VERSION_NUMBER));
    static_assert(sizeof(AnyStream) == sizeof(big5cns_stream));
}

} // namespace
} // namespace big5cns
