// SPDX-License-Identifier: BSD-2-Clause
// What the C interface promises of memory and of sizes: one table of
// inputs per direction, each converted into an output of exactly its size
// told that its room is SIZE_MAX, on the heap and before a guard page, in
// one call and in chunks, through each path; the output bound, exact on
// the worst inputs; and the one-call conversion.
#include "big5cns.h"
#include "big5tocns_stream.h"
#include "cnstobig5_stream.h"
#include "codes.h"
#include "corpus.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace big5cns {
namespace {

using detail::Result;
using test::bytes;

// n bytes that end where an unmapped page begins.
class GuardedBytes {
  public:
    explicit GuardedBytes(std::size_t n) : n_(n) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        map_size_ = (n + page - 1) / page * page + page;
        base_ = static_cast<unsigned char*>(
            mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) throw std::bad_alloc();
        mprotect(base_ + map_size_ - page, page, PROT_NONE);
    }
    ~GuardedBytes() { munmap(base_, map_size_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    unsigned char* data() { return base_ + map_size_ - sysconf(_SC_PAGESIZE) - n_; }

  private:
    std::size_t n_, map_size_;
    unsigned char* base_;
};

// Where the output goes: a heap block of its exact size (which ASan
// guards), or bytes that end at an unmapped page.
enum class Place { heap, guard_page };

// How the input is fed: in chunks of chunk bytes, the first call's room
// first_room, then room.
struct Feed {
    const char* name;
    std::size_t chunk;
    std::size_t first_room;
    std::size_t room = SIZE_MAX;
};

constexpr std::size_t WHOLE = SIZE_MAX;
const Feed FEEDS[] = {
    {"one call", WHOLE, SIZE_MAX},
    {"chunks of 1", 1, SIZE_MAX},
    {"chunks of 7", 7, SIZE_MAX},
    {"chunks of 4 KiB", 4096, SIZE_MAX},
    {"a room of 1 first", WHOLE, 1},
    {"rooms of 256", WHOLE, 256, 256}, // a small room's own paths, up to its last call
};

// A call of a stream: convert (in != nullptr) or finish, with the C
// interface's pointers and counts.
using Call = std::function<big5cns_status(const unsigned char** in, std::size_t* in_left,
                                          unsigned char** out, std::size_t* out_left)>;

// The C interface, and each path of the converters beneath it.
struct Way {
    std::string name;
    std::function<Call(big5cns_direction)> start; // empty where this processor lacks it
};

// A room as large as the address space lets it be at p, as the C
// interface makes SIZE_MAX.
std::size_t all_room(const void* p) {
    const std::uintptr_t left = UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(p);
    return std::min<std::uintptr_t>(left, PTRDIFF_MAX);
}

template <class Converter> Call converter_call(Isa isa) {
    auto c = std::make_shared<Converter>(isa);
    EXPECT_EQ(name_of(c->table()), std::string(name_of(isa))) << "the table run";
    return [c](const unsigned char** in, std::size_t* in_left, unsigned char** out,
               std::size_t* out_left) {
        const std::size_t room = std::min(*out_left, all_room(*out));
        const Result r = in ? c->convert(*in, *in_left, *out, room) : c->finish(*out, room);
        if (in) *in += r.taken, *in_left -= r.taken;
        *out += r.given, *out_left -= r.given;
        return static_cast<big5cns_status>(r.status);
    };
}

std::vector<Way> ways() {
    std::vector<Way> all;
    all.push_back({"C interface", [](big5cns_direction d) -> Call {
                       auto s = std::make_shared<big5cns_stream>();
                       big5cns_init(s.get(), d);
                       return [s](const unsigned char** in, std::size_t* in_left,
                                  unsigned char** out, std::size_t* out_left) {
                           return in ? big5cns_convert(s.get(), in, in_left, out, out_left)
                                     : big5cns_finish(s.get(), out, out_left);
                       };
                   }});
    for (Isa isa : {Isa::byte_loop, Isa::plain, Isa::avx2, Isa::avx512}) {
        if (!processor_runs(isa)) continue;
        all.push_back({name_of(isa), [isa](big5cns_direction d) {
                           return d == BIG5CNS_BIG5_TO_CNS
                                      ? converter_call<Big5toCNSConverter>(isa)
                                      : converter_call<CNStoBig5Converter>(isa);
                       }});
    }
    return all;
}

// The whole text through call into out, which holds exactly its output,
// fed as feed says; gives the bytes given, or fails the test.
std::size_t convert_exactly(const Call& call, const std::string& text, unsigned char* in_bytes,
                            unsigned char* out, const Feed& feed) {
    std::memcpy(in_bytes, text.data(), text.size());
    const unsigned char* p = in_bytes;
    const unsigned char* const end = in_bytes + text.size();
    unsigned char* o = out;
    std::size_t room = feed.first_room;
    bool finishing = false;
    for (int calls = 0; calls < 1000000; ++calls) {
        std::size_t left = std::min<std::size_t>(feed.chunk, static_cast<std::size_t>(end - p));
        const big5cns_status st =
            finishing ? call(nullptr, nullptr, &o, &room) : call(&p, &left, &o, &room);
        room = feed.room;
        if (st == BIG5CNS_INVALID_CALL) {
            ADD_FAILURE() << "refused";
            break;
        }
        if (finishing && st == BIG5CNS_OK) break;
        // All taken: finish, even with a unit held back by a small room.
        if (p == end && st != BIG5CNS_FAULT) finishing = true;
    }
    return static_cast<std::size_t>(o - out);
}

// A single ASCII byte between hanzi of alternating planes: 10 bytes out
// for 3 in.
std::string alternating(std::size_t size) {
    std::string text;
    while (text.size() < size)
        text += "\xA4\x40"
                "a\xC9\x40"
                "a";
    return text.substr(0, size);
}

struct Row {
    const char* name;
    std::string in;
};

std::vector<Row> big5_rows() {
    return {
        {"one ASCII byte", "x"},
        {"one hanzi", bytes("A4 40")},
        {"a lead byte alone", bytes("A4")},
        {"ASCII, then a lead byte", std::string(100, 'a') + "\xA4"},
        {"alternating planes and ASCII", alternating(3000)},
        {"hanzi of both planes", bytes("A4 40 C9 40 A4 40 C9 40 C9 40")},
        {"the code space", test::big5_code_space()},
        {"mixed Big5", test::mixed_big5(40 * 1024, 41)},
        {"random bytes", test::random_bytes(20 * 1024, 42)},
    };
}

std::vector<Row> cns_rows() {
    const std::string escapes = [] {
        std::string s;
        for (int k = 0; k < 200; ++k) s += "\x1B$(G\x1B$(H\x1B(B";
        return s + "x";
    }();
    return {
        {"one ASCII byte", "x"},
        {"a pair, then ASCII", bytes("1B 24 28 47 59 68 1B 28 42 6F 1B 24 28 47 4C 5B 1B 28 42")},
        {"designators and one byte", escapes},
        {"a row byte alone", bytes("1B 24 28 47 44")},
        {"an escape cut by the end", bytes("1B 24 28 47 44 21 1B 24")},
        {"an invalid escape", bytes("61 1B 28 4A 62")},
        {"CNS of mixed Big5", test::reference_big5tocns(test::mixed_big5(40 * 1024, 43)).out},
        {"mixed CNS", test::mixed_cns(40 * 1024, 44)},
        {"units cut by blocks", test::cns_cut_by_blocks()},
        {"random bytes", test::random_bytes(20 * 1024, 45)},
    };
}

void convert_each_row(big5cns_direction d, const std::vector<Row>& rows,
                      test::Expected (*reference)(const std::string&, const std::string&)) {
    for (const Row& row : rows) {
        const std::string want = reference(row.in, "").out;
        GuardedBytes in_bytes(row.in.size());
        for (const Way& way : ways()) {
            for (const Feed& feed : FEEDS) {
                for (Place place : {Place::heap, Place::guard_page}) {
                    SCOPED_TRACE(std::string(row.name) + ", " + way.name + ", " + feed.name +
                                 (place == Place::heap ? ", heap" : ", guard page"));
                    std::unique_ptr<unsigned char[]> heap(new unsigned char[want.size()]);
                    GuardedBytes guarded(want.size());
                    unsigned char* out = place == Place::heap ? heap.get() : guarded.data();
                    const std::size_t given =
                        convert_exactly(way.start(d), row.in, in_bytes.data(), out, feed);
                    ASSERT_EQ(given, want.size());
                    EXPECT_TRUE(std::memcmp(out, want.data(), want.size()) == 0);
                }
            }
        }
    }
}

TEST(ExactOutput, Big5toCNSIntoItsExactSizeWithRoomSizeMax) {
    convert_each_row(BIG5CNS_BIG5_TO_CNS, big5_rows(), test::reference_big5tocns);
}

TEST(ExactOutput, CNStoBig5IntoItsExactSizeWithRoomSizeMax) {
    convert_each_row(BIG5CNS_CNS_TO_BIG5, cns_rows(), test::reference_cnstobig5);
}

// What a call gives for text on a stream that first took prefix (all its
// output given away): convert, then finish.
std::size_t call_output(big5cns_direction d, const std::string& prefix, const std::string& text) {
    big5cns_stream s;
    big5cns_init(&s, d);
    std::vector<unsigned char> buf(64 + 4 * (prefix.size() + text.size()));
    auto run = [&](const std::string& in) {
        auto p = reinterpret_cast<const unsigned char*>(in.data());
        std::size_t left = in.size(), room = buf.size();
        unsigned char* o = buf.data();
        while (big5cns_convert(&s, &p, &left, &o, &room) == BIG5CNS_FAULT) continue;
        return static_cast<std::size_t>(o - buf.data());
    };
    run(prefix);
    std::size_t given = run(text);
    unsigned char* o = buf.data();
    std::size_t room = buf.size();
    while (big5cns_finish(&s, &o, &room) == BIG5CNS_FAULT) continue;
    return given + static_cast<std::size_t>(o - buf.data());
}

// Every text of n bytes over alphabet, after each prefix: the most any
// gives must be the bound.
void sweep_bound(big5cns_direction d, const std::string& alphabet,
                 const std::vector<std::string>& prefixes, std::size_t longest) {
    for (std::size_t n = 0; n <= longest; ++n) {
        std::size_t most = 0, count = 1;
        for (std::size_t k = 0; k < n; ++k) count *= alphabet.size();
        std::string text(n, '\0');
        for (std::size_t code = 0; code < count; ++code) {
            for (std::size_t k = 0, c = code; k < n; ++k, c /= alphabet.size())
                text[k] = alphabet[c % alphabet.size()];
            for (const std::string& prefix : prefixes)
                most = std::max(most, call_output(d, prefix, text));
        }
        EXPECT_EQ(most, big5cns_output_bound(d, n)) << "direction " << d << ", " << n << " bytes";
    }
}

// The bound is the most that any input gives: swept whole over texts of
// the bytes that matter (ASCII, a lead of each plane; ESC and the bytes of
// designators, a row byte), after each state a stream can hold between
// calls: ASCII or a plane, a lead or row byte, part of an escape.
TEST(OutputBound, IsTheMostThatAnyShortInputGives) {
    sweep_bound(
        BIG5CNS_BIG5_TO_CNS, bytes("61 A4 C9"),
        {"", bytes("A4 40"), bytes("C9 40"), bytes("A4"), bytes("A4 40 C9"), bytes("C9 40 A4")}, 8);
    sweep_bound(BIG5CNS_CNS_TO_BIG5, bytes("1B 24 28 47 48 42 21"),
                {"", bytes("1B 24 28 47"), bytes("1B 24 28 47 21"), bytes("1B"), bytes("1B 24")},
                5);
}

// Long worst cases give the bound exactly: a lead byte held from the call
// before, then ASCII and hanzi of the two planes in turn (Big5 to CNS); a
// row byte held from the call before, then pairs (CNS to Big5), which
// gives a byte more than it takes for an odd size.
TEST(OutputBound, IsExactOnTheWorstCasesAndTheMacroAgrees) {
    for (std::size_t n : {1u, 4u, 3001u, 30001u}) {
        // From plane 2 with a plane-1 lead held: its trail, then a, C940, a, A440, ...
        std::string text(1, '\x40');
        text += alternating(n + 1).substr(2, n - 1);
        EXPECT_EQ(call_output(BIG5CNS_BIG5_TO_CNS, bytes("C9 40 A4"), text),
                  big5cns_output_bound(BIG5CNS_BIG5_TO_CNS, n))
            << n;
        EXPECT_EQ(call_output(BIG5CNS_CNS_TO_BIG5, bytes("1B 24 28 47 21"), std::string(n, '!')),
                  big5cns_output_bound(BIG5CNS_CNS_TO_BIG5, n))
            << n;
    }
    for (std::size_t n = 0; n < 5000; ++n) {
        EXPECT_EQ(big5cns_output_bound(BIG5CNS_BIG5_TO_CNS, n),
                  BIG5CNS_OUTPUT_BOUND(BIG5CNS_BIG5_TO_CNS, n));
        EXPECT_EQ(big5cns_output_bound(BIG5CNS_CNS_TO_BIG5, n),
                  BIG5CNS_OUTPUT_BOUND(BIG5CNS_CNS_TO_BIG5, n));
    }
    static_assert(BIG5CNS_OUTPUT_BOUND(BIG5CNS_BIG5_TO_CNS, 3) == 15);
    EXPECT_EQ(big5cns_output_bound(2, 10), 0u);
    EXPECT_EQ(big5cns_output_bound(BIG5CNS_CNS_TO_BIG5, SIZE_MAX), 0u);
    EXPECT_EQ(big5cns_output_bound(BIG5CNS_BIG5_TO_CNS, SIZE_MAX / 3), 0u);
    EXPECT_GT(big5cns_output_bound(BIG5CNS_BIG5_TO_CNS, SIZE_MAX / 4), SIZE_MAX / 4 * 3);
}

// One call for a whole text: the stream's bytes and faults, into a buffer
// of the bound or of the exact size; a buffer too small filled to its end
// with nothing past it, and the size needed.
TEST(ConvertBuffer, GivesTheStreamsBytesFaultsAndTheSizeNeeded) {
    struct Case {
        big5cns_direction d;
        std::string in;
        test::Expected (*reference)(const std::string&, const std::string&);
        std::uint64_t faults;
        big5cns_fault first;
    };
    const Case cases[] = {
        {BIG5CNS_BIG5_TO_CNS, test::mixed_big5(10000, 51), test::reference_big5tocns, 0, {}},
        {BIG5CNS_BIG5_TO_CNS,
         bytes("41 A4 40 A4"),
         test::reference_big5tocns,
         1,
         {BIG5CNS_INCOMPLETE_HANZI, 0, 3}},
        // The room full just before a lead byte that waits: it fits all the same.
        {BIG5CNS_BIG5_TO_CNS,
         bytes("41 A4"),
         test::reference_big5tocns,
         1,
         {BIG5CNS_INCOMPLETE_HANZI, 0, 1}},
        {BIG5CNS_CNS_TO_BIG5,
         bytes("61 1B 28 4A 62 1B 24 28 47 44"),
         test::reference_cnstobig5,
         2,
         {BIG5CNS_INVALID_ESCAPE, 0, 1}},
        {BIG5CNS_CNS_TO_BIG5, "", test::reference_cnstobig5, 0, {}},
        // Texts that give nothing fit an empty buffer.
        {BIG5CNS_CNS_TO_BIG5, bytes("1B 24 28 47"), test::reference_cnstobig5, 0, {}},
        {BIG5CNS_BIG5_TO_CNS,
         bytes("A4"),
         test::reference_big5tocns,
         1,
         {BIG5CNS_INCOMPLETE_HANZI, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string want = c.reference(c.in, "").out;
        const auto in = reinterpret_cast<const unsigned char*>(c.in.data());
        for (std::size_t size :
             {big5cns_output_bound(c.d, c.in.size()), want.size(), want.size() / 2}) {
            SCOPED_TRACE(std::to_string(c.in.size()) + " bytes into " + std::to_string(size));
            GuardedBytes out(size);
            big5cns_result r;
            const big5cns_status st =
                big5cns_convert_buffer(c.d, in, c.in.size(), out.data(), size, &r);
            const bool fits = size >= want.size();
            EXPECT_EQ(st, !fits ? BIG5CNS_OUTPUT_FULL : c.faults ? BIG5CNS_FAULT : BIG5CNS_OK);
            EXPECT_EQ(r.written, std::min(size, want.size()));
            EXPECT_EQ(r.needed, want.size());
            EXPECT_TRUE(std::memcmp(out.data(), want.data(), r.written) == 0);
            EXPECT_EQ(r.faults, c.faults);
            EXPECT_EQ(r.first_fault.kind, c.first.kind);
            EXPECT_EQ(r.first_fault.offset, c.first.offset);
        }
    }
    big5cns_result r;
    unsigned char out[4];
    EXPECT_EQ(big5cns_convert_buffer(BIG5CNS_BIG5_TO_CNS, nullptr, 0, out, 4, nullptr),
              BIG5CNS_INVALID_CALL);
    for (auto [d, in, in_size, o, size] : {std::tuple{2, out, 1, out, 4},
                                           {BIG5CNS_BIG5_TO_CNS, nullptr, 1, out, 4},
                                           {BIG5CNS_CNS_TO_BIG5, out, 1, nullptr, 1}}) {
        r.needed = 7;
        EXPECT_EQ(big5cns_convert_buffer(d, in, in_size, o, size, &r), BIG5CNS_INVALID_CALL);
        EXPECT_EQ(r.needed, 0u);
    }
    EXPECT_EQ(big5cns_convert_buffer(BIG5CNS_BIG5_TO_CNS, nullptr, 0, nullptr, 0, &r), BIG5CNS_OK);
    EXPECT_EQ(big5cns_version_number(), static_cast<std::uint32_t>(BIG5CNS_VERSION_NUMBER));
}

} // namespace
} // namespace big5cns
