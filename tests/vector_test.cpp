// SPDX-License-Identifier: BSD-2-Clause
// The vector mappings against the scalar ones: every byte pair in every
// lane of a block, and where in a block they must stop.
#include "big5tocns_kernels.h"
#include "big5tocns_stream.h"
#include "cnstobig5_kernels.h"
#include "cnstobig5_stream.h"
#include "cpu.h"
#include "vector256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#if defined(__x86_64__)

namespace big5cns {
namespace {

using detail::Result;

// All 65,536 byte pairs, first byte major; block b at shift s starts with
// pair s + 16 b, so over the 16 shifts each pair meets each lane.
std::vector<std::uint8_t> all_pairs() {
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 65536 + 16; ++n) {
        bytes.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    return bytes;
}

TEST(Vector, Big5toCNSMatchesTheScalarMappingInEveryLane) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    const std::vector<std::uint8_t> pairs = all_pairs();
    std::size_t converted = 0;
    for (std::size_t shift = 0; shift < 16; ++shift) {
        for (std::size_t n = shift; n + 16 <= 65536 + shift; n += 16) {
            const std::uint8_t* block = &pairs[2 * n];
            std::size_t fit = 0; // leading codes the vector mapping takes
            while (fit < 16) {
                std::int32_t i = big5_to_index(block[2 * fit], block[2 * fit + 1]);
                if (block[2 * fit] < 0x80 || i < 0 || i > BIG5_INDEX_LAST) break;
                ++fit;
            }
            std::uint8_t row_column[32];
            std::uint32_t plane2 = 0;
            ASSERT_EQ(big5_to_cns_avx2(block, row_column, &plane2), fit) << n;
            converted += fit;
            for (std::size_t k = 0; k < fit; ++k) {
                CNSCode c = Big5toCNS(block[2 * k], block[2 * k + 1]);
                ASSERT_EQ(row_column[2 * k], c[1]) << n << " lane " << k;
                ASSERT_EQ(row_column[2 * k + 1], c[2]) << n << " lane " << k;
                ASSERT_EQ((plane2 >> k) & 1, c[0] == CNS_PLANE2 ? 1u : 0u) << n << " lane " << k;
            }
        }
    }
    EXPECT_GT(converted, 100000u); // the sweep did reach the vector code
}

// The first index whose offset from 16 lanes is not the table's, or -1:
// lane k of vector n holds index n + k (mod the indexes), so that each
// index meets each lane.
template <const auto& TABLE, std::int32_t LAST> BIG5CNS_AVX2 std::int32_t first_wrong_offset16() {
    for (std::int32_t n = 0; n <= LAST; ++n) {
        alignas(32) std::int16_t at[16], got[16];
        for (int k = 0; k < 16; ++k) at[k] = static_cast<std::int16_t>((n + k) % (LAST + 1));
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
        _mm256_store_si256(reinterpret_cast<__m256i*>(got), avx2::offsets16(TABLE, index));
        for (int k = 0; k < 16; ++k)
            if (got[k] != TABLE.offset(at[k])) return at[k];
    }
    return -1;
}

TEST(Vector, OffsetsOf16LanesMatchTheTableAtEveryIndex) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    const struct {
        const char* table;
        std::int32_t (*first_wrong)();
    } tables[] = {
        {"Big5 to CNS", first_wrong_offset16<BIG5_TO_CNS_TABLE, BIG5_INDEX_LAST>},
        {"CNS to Big5", first_wrong_offset16<CNS_TO_BIG5_TABLE, CNS_INDEX_LAST>},
    };
    for (const auto& t : tables) EXPECT_EQ(t.first_wrong(), -1) << t.table;
}

// Every pattern of planes over 16 codes, from either plane before: a
// designator exactly where the plane changes.
TEST(Vector, PutDesignatedWritesADesignatorAtEachChangeOfPlane) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    std::uint8_t row_column[32];
    for (int k = 0; k < 32; ++k) row_column[k] = static_cast<std::uint8_t>(0x21 + k);
    for (std::uint32_t plane2 = 0; plane2 < 65536; ++plane2) {
        for (std::uint32_t before : {0u, 1u}) {
            std::vector<std::uint8_t> want;
            std::uint32_t current = before;
            for (int k = 0; k < 16; ++k) {
                const std::uint32_t p = plane2 >> k & 1;
                if (p != current) {
                    const Designator& d = DESIGNATORS[static_cast<std::int32_t>(1 + p)];
                    want.insert(want.end(), d.bytes, d.bytes + d.size);
                }
                want.insert(want.end(), row_column + 2 * k, row_column + 2 * k + 2);
                current = p;
            }
            std::uint8_t out[8 + 24 * 4];
            std::uint8_t* end = put_designated_avx2(row_column, plane2, 4, before, out);
            ASSERT_EQ(std::vector<std::uint8_t>(out, end), want) << plane2 << " " << before;
        }
    }
}

using IndexesToCodes = void (*)(std::uint8_t* from, std::uint8_t* to);

// A run, its indexes then turned into codes by the pass, as the stream
// makes it: the bytes that the pass reads past them set. big5 has room for
// CNS_INDEXES_AVX2_STORES bytes past the input's size.
CNSRun run_with(IndexesToCodes to_codes, std::uint8_t plane, const std::uint8_t* in,
                const std::uint8_t* end, std::uint8_t* big5) {
    const CNSRun run = cns_run_avx2(plane, in, end, big5);
    if (run.indexes != run.big5) {
        std::memset(run.big5, 0, CNS_INDEXES_AVX2_STORES);
        to_codes(run.indexes, run.big5);
    }
    return run;
}

// The passes that turn a run's indexes into codes that this processor has;
// the one of AVX-512 has a test of its own below, which says when it skips.
std::vector<IndexesToCodes> passes() {
    std::vector<IndexesToCodes> p{cns_indexes_to_big5_avx2};
    if (have_avx512()) p.push_back(cns_indexes_to_big5_avx512);
    return p;
}

// Every pair of the rows, in each plane, meets every lane of a block.
TEST(Vector, CNSRunMatchesTheScalarMappingInEveryLane) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    for (IndexesToCodes to_codes : passes())
        for (std::uint8_t plane : {std::uint8_t{CNS_PLANE1}, std::uint8_t{CNS_PLANE2}}) {
            for (int shift = 0; shift < 16; ++shift) {
                std::vector<std::uint8_t> in, expected;
                for (int n = -shift; n < CNS_PER_PLANE + 17; ++n) {
                    const int k = (n + CNS_PER_PLANE) % CNS_PER_PLANE;
                    const auto row = static_cast<std::uint8_t>(CNS_FIRST + k / CNS_PER_ROW);
                    const auto column = static_cast<std::uint8_t>(CNS_FIRST + k % CNS_PER_ROW);
                    in.insert(in.end(), {row, column});
                    Big5Code b = CNStoBig5(plane, row, column);
                    expected.insert(expected.end(), b.begin(), b.end());
                }
                std::vector<std::uint8_t> big5(in.size() + CNS_INDEXES_AVX2_STORES);
                CNSRun run =
                    run_with(to_codes, plane, in.data(), in.data() + in.size(), big5.data());
                const auto taken = static_cast<std::size_t>(run.in - in.data());
                ASSERT_LT(in.size() - taken, static_cast<std::size_t>(CNS_RUN_READS)) << shift;
                ASSERT_EQ(static_cast<std::size_t>(run.big5 - big5.data()), taken) << shift;
                ASSERT_EQ(run.plane, plane);
                for (std::size_t k = 0; k < taken; ++k)
                    ASSERT_EQ(big5[k], expected[k])
                        << "plane " << int{plane} << " shift " << shift << " pair " << k / 2;
            }
        }
}

// The pass of AVX-512 over every CNS index, in every lane of its vectors,
// and over every length up to a few vectors: each index its code, and
// nothing written before or past the indexes.
TEST(Vector, CNSIndexesToCodesOfAvx512MatchTheScalarMappingInEveryLane) {
    if (!have_avx512()) GTEST_SKIP() << "no AVX-512 (F, BW, VL, VBMI, VBMI2) here";
    constexpr std::uint8_t UNTOUCHED = 0xEE;
    auto check = [&](std::size_t lead, std::size_t count, std::int32_t first) {
        std::vector<std::uint8_t> buffer(2 * (lead + count) + 128, UNTOUCHED);
        std::uint8_t* const from = buffer.data() + 2 * lead;
        for (std::size_t k = 0; k < count; ++k) {
            const auto i = static_cast<std::uint16_t>((first + static_cast<std::int32_t>(k)) %
                                                      (CNS_INDEX_LAST + 1));
            from[2 * k] = static_cast<std::uint8_t>(i & 0xFF);
            from[2 * k + 1] = static_cast<std::uint8_t>(i >> 8);
        }
        cns_indexes_to_big5_avx512(from, from + 2 * count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::int32_t i = (first + static_cast<std::int32_t>(k)) % (CNS_INDEX_LAST + 1);
            const Big5Code want = big5_of_index(cns_index_to_big5_index(i));
            ASSERT_EQ(from[2 * k], want[0]) << "index " << i << " lead " << lead;
            ASSERT_EQ(from[2 * k + 1], want[1]) << "index " << i << " lead " << lead;
        }
        for (std::size_t k = 0; k < 2 * lead; ++k) ASSERT_EQ(buffer[k], UNTOUCHED) << "before";
        for (std::size_t k = 2 * (lead + count); k < buffer.size(); ++k)
            ASSERT_EQ(buffer[k], UNTOUCHED) << "past " << count << " indexes";
    };
    // Index i in lane (i - first) mod 32, and the pointer at an odd place
    // now and then.
    for (std::int32_t first = 0; first < 32; ++first)
        check(static_cast<std::size_t>(first % 3), static_cast<std::size_t>(CNS_INDEX_LAST) + 1,
              first);
    for (std::size_t count = 0; count <= 100; ++count) check(0, count, 8800);
}

// Runs of pairs and plane designators, with now and then what a run must
// stop before: another escape, a pair with a byte outside the rows; and
// line ends, ESC ( B, a byte and a plane designator, which it goes on over
// after a long line where enough follows. The run must end where a walk
// of the units does, or too near the end.
TEST(Vector, CNSRunStopsWhereAWalkOfItsUnitsDoes) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::size_t stopped_early = 0, converted = 0, line_ends = 0;
    const std::vector<IndexesToCodes> to_codes = passes();
    for (int round = 0; round < 200000; ++round) {
        std::vector<std::uint8_t> in;
        const int rare = pick(4); // how often the rare units come
        const auto size = static_cast<std::size_t>(CNS_RUN_READS + pick(320));
        while (in.size() < size) {
            int kind = pick(100);
            if (kind < 30) {
                in.insert(in.end(),
                          {ESC, '$', '(', static_cast<std::uint8_t>(pick(2) ? 'G' : 'H')});
            } else if (kind < 30 + rare) {
                const char* other[] = {"\x1B(B", "\x1B$)G", "\x1B$(I", "\x1BX"};
                const char* e = other[pick(4)];
                in.insert(in.end(), e, e + std::char_traits<char>::length(e));
            } else if (kind < 32 + rare) {
                // A line end, now and then with ESC for its byte or another
                // escape for its plane designator.
                const int byte = pick(4);
                in.insert(in.end(), {ESC, '(', 'B',
                                     static_cast<std::uint8_t>(byte == 0   ? ESC
                                                               : byte == 1 ? pick(256)
                                                                           : '\n')});
                const char* then[] = {"\x1B$(G", "\x1B$(H", "\x1B$(G",
                                      "\x1B$(H", "\x1B$)G", "\x1B(B"};
                const char* e = then[pick(6)];
                in.insert(in.end(), e, e + std::char_traits<char>::length(e));
            } else if (kind < 30 + 2 * rare) {
                in.push_back(static_cast<std::uint8_t>(pick(256)));
                in.push_back(static_cast<std::uint8_t>(pick(256)));
            } else {
                in.push_back(static_cast<std::uint8_t>(0x21 + pick(94)));
                in.push_back(
                    static_cast<std::uint8_t>(rare && pick(8) == 0 ? ESC : 0x21 + pick(94)));
            }
        }
        const std::uint8_t plane = pick(2) ? CNS_PLANE1 : CNS_PLANE2;

        // The walk: unit starts, with the plane and output before each.
        auto in_rows = [](std::uint8_t b) { return b >= CNS_FIRST && b <= CNS_LAST; };
        std::uint8_t current = plane;
        std::vector<std::uint8_t> out;
        struct Step {
            std::size_t at, produced;
            std::uint8_t plane;
        };
        std::vector<Step> steps;
        std::size_t k = 0, line = 0; // where the last line end taken ended
        for (;;) {
            steps.push_back({k, out.size(), current});
            if (in.size() - k < 4) break; // too near the end for any run
            if (in[k] == ESC && in.size() - k >= std::size_t{CNS_RUN_LINE_END_READS} &&
                k - line >= std::size_t{CNS_RUN_LONG_LINE} && in[k + 1] == '(' &&
                in[k + 2] == 'B' && in[k + 3] != ESC && in[k + 4] == ESC && in[k + 5] == '$' &&
                in[k + 6] == '(' && (in[k + 7] == 'G' || in[k + 7] == 'H')) {
                out.push_back(in[k + 3]);
                current = in[k + 7] == 'G' ? CNS_PLANE1 : CNS_PLANE2;
                k += 8;
                line = k;
                ++line_ends;
            } else if (in[k] == ESC) {
                if (in[k + 1] != '$' || in[k + 2] != '(' || (in[k + 3] != 'G' && in[k + 3] != 'H'))
                    break;
                current = in[k + 3] == 'G' ? CNS_PLANE1 : CNS_PLANE2;
                k += 4;
            } else {
                if (!in_rows(in[k]) || !in_rows(in[k + 1])) break;
                Big5Code b = CNStoBig5(current, in[k], in[k + 1]);
                out.insert(out.end(), b.begin(), b.end());
                k += 2;
            }
        }

        std::vector<std::uint8_t> big5(in.size() + CNS_INDEXES_AVX2_STORES);
        CNSRun run = run_with(to_codes[round % to_codes.size()], plane, in.data(),
                              in.data() + in.size(), big5.data());
        const auto taken = static_cast<std::size_t>(run.in - in.data());
        auto step =
            std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.at == taken; });
        ASSERT_NE(step, steps.end()) << round << ": not at a unit start";
        if (step + 1 != steps.end()) {
            ASSERT_LT(in.size() - taken, static_cast<std::size_t>(CNS_RUN_READS))
                << round << ": stopped before an ordinary unit";
            ++stopped_early;
        }
        ASSERT_EQ(static_cast<std::size_t>(run.big5 - big5.data()), step->produced) << round;
        ASSERT_EQ(run.plane, step->plane) << round;
        ASSERT_TRUE(
            std::equal(out.begin(), out.begin() + static_cast<long>(step->produced), big5.begin()))
            << round;
        converted += taken > 0;
    }
    EXPECT_GT(converted, 50000u);
    EXPECT_GT(stopped_early, 1000u); // the end of the input did stop runs
    EXPECT_GT(line_ends, 1000u);     // and the run went on over line ends
}

// A block kernel of Big5 text: the bytes it reads, whether it takes any
// number of bytes up to that, and one call of it on span bytes, of which
// it must take the whole units.
struct Big5Block {
    std::size_t reads;
    bool any_span;
    std::size_t (*take)(const std::uint8_t* in, std::size_t span, ShiftState& state,
                        std::uint8_t*& out);
};

// The AVX2 blocks on span bytes. With less room than they give, they take
// the units that fit: what they give is the start of what they give with
// room enough, and the next unit (6 bytes at most) would not have fit.
std::size_t avx2_blocks(const std::uint8_t* in, std::size_t span, ShiftState& state,
                        std::uint8_t*& out) {
    const std::uint8_t* stop = in + span;
    std::uint8_t whole[2 * (BIG5_BLOCK_AVX2_GIVES + BIG5_BLOCK_AVX2_STORES_PAST)]{};
    ShiftState s = state;
    std::uint8_t* o = whole;
    const std::size_t n =
        big5_to_cns_blocks_avx2(in, stop, s, o, whole + 2 * BIG5_BLOCK_AVX2_GIVES);
    const auto gives = static_cast<std::size_t>(o - whole);
    for (std::size_t room : {gives - 1, gives / 2}) {
        if (n == 0) break;
        std::uint8_t part[sizeof whole];
        s = state, o = part;
        const std::size_t taken = big5_to_cns_blocks_avx2(in, stop, s, o, part + room);
        const auto given = static_cast<std::size_t>(o - part);
        EXPECT_LT(taken, n) << "room " << room;
        EXPECT_LE(given, room);
        EXPECT_GT(given + BIG5_UNIT_MOST, room) << "room " << room;
        EXPECT_TRUE(std::equal(part, o, whole)) << "room " << room;
        // And they are whole units, after which the state is as they left it.
        ShiftState again_state = state;
        std::uint8_t again[sizeof whole];
        std::uint8_t* a = again;
        EXPECT_EQ(big5_to_cns_blocks_avx2(in, in + taken, again_state, a, again + sizeof whole / 2),
                  taken)
            << "room " << room;
        EXPECT_EQ(static_cast<std::size_t>(a - again), given) << "room " << room;
        EXPECT_EQ(again_state, s) << "room " << room;
    }
    const std::uint8_t* out_stop = out + 2 * BIG5_BLOCK_AVX2_GIVES;
    return big5_to_cns_blocks_avx2(in, stop, state, out, out_stop);
}

std::size_t avx512_block(const std::uint8_t* in, std::size_t, ShiftState& state,
                         std::uint8_t*& out) {
    return big5_to_cns_avx512(in, state, out);
}

constexpr Big5Block AVX2_BLOCKS{BIG5_BLOCK_AVX2_READS, true, avx2_blocks};
constexpr Big5Block AVX512_BLOCK{BIG5_BLOCK_AVX512_READS, false, avx512_block};

// A block kernel walked over text from its start, as the bulk path does
// it, a unit of the byte loop wherever it takes nothing: the output of the
// byte loop, and each call stopping where a walk of its units says. A
// kernel that takes any span gets a short one at every third call, and
// the end of the text.
template <const Big5Block& K>
std::string walk_big5_blocks(const std::vector<std::uint8_t>& in, std::size_t* calls_taking) {
    std::vector<std::uint8_t> out(in.size() * 4 + 256);
    std::uint8_t* o = out.data();
    ShiftState state = SHIFT_ASCII;
    std::size_t at = 0;
    while (at < in.size()) {
        std::size_t span = std::min(K.reads, in.size() - at);
        if (K.any_span && at % 3 == 0) span = std::min(span, 1 + at % 32);
        if (span == K.reads || K.any_span) {
            // What the kernel must take: whole units up to a pair outside
            // the code space, and no lead byte in the last place.
            std::size_t want = 0;
            while (want < span) {
                if (in[at + want] < 0x80) {
                    ++want;
                    continue;
                }
                std::int32_t i =
                    big5_to_index(in[at + want], want + 1 < span ? in[at + want + 1] : 0);
                if (want + 1 >= span || i < 0 || i > BIG5_INDEX_LAST) break;
                want += 2;
            }
            const std::size_t n = K.take(in.data() + at, span, state, o);
            EXPECT_EQ(n, want) << "at " << at << ", span " << span;
            if (n != want) return {};
            if (n > 0) {
                ++*calls_taking;
                at += n;
                continue;
            }
        }
        if (at + 1 == in.size() && in[at] >= 0x80) break; // a lead at the end waits
        // One unit of the byte loop.
        const std::uint8_t b = in[at];
        const ShiftState to = b < 0x80 ? SHIFT_ASCII : shift_of_plane(Big5toCNS(b, in[at + 1])[0]);
        if (to != state) {
            std::memcpy(o, DESIGNATORS[to].bytes, DESIGNATORS[to].size);
            o += DESIGNATORS[to].size;
            state = to;
        }
        if (b < 0x80) {
            *o++ = b, ++at;
        } else {
            CNSCode c = Big5toCNS(b, in[at + 1]);
            *o++ = c[1], *o++ = c[2], at += 2;
        }
    }
    if (state != SHIFT_ASCII) {
        std::memcpy(o, DESIGNATORS[SHIFT_ASCII].bytes, 3);
        o += 3;
    }
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<std::size_t>(o - out.data()));
}

// What the byte loop gives for the whole of in.
template <class Stream> std::string plain(const std::vector<std::uint8_t>& in) {
    Stream s(Isa::byte_loop);
    std::vector<std::uint8_t> out(in.size() * 4 + 16);
    std::size_t taken = 0, given = 0;
    do { // on past each escape that is no designator
        const Result r =
            s.convert(in.data() + taken, in.size() - taken, out.data() + given, out.size() - given);
        taken += r.taken, given += r.given;
    } while (taken < in.size());
    given += s.finish(out.data() + given, out.size() - given).given;
    return std::string(reinterpret_cast<const char*>(out.data()), given);
}

// text after 0 to shifts - 1 ASCII bytes, so that each unit meets each
// place of a block: the walk gives what the byte loop gives, and reaches
// the kernel in more than `calls` calls that take units.
template <class Stream>
void check_every_shift(const char* what, const std::vector<std::uint8_t>& text, std::size_t shifts,
                       std::string (*walk)(const std::vector<std::uint8_t>&, std::size_t*),
                       std::size_t calls = 1000) {
    std::size_t taking = 0;
    for (std::size_t shift = 0; shift < shifts; ++shift) {
        std::vector<std::uint8_t> in(shift, 'x');
        in.insert(in.end(), text.begin(), text.end());
        ASSERT_TRUE(walk(in, &taking) == plain<Stream>(in)) << what << ", shift " << shift;
    }
    EXPECT_GT(taking, calls) << what;
}

// Every byte pair, each starting in every place of a block (the text
// shifted by 0 to 63 ASCII bytes), and every plane pattern of codes and
// ASCII bytes that random mixed text makes, through each block kernel
// that this processor runs.
TEST(Vector, Big5toCNSBlocksMatchTheByteLoop) {
    struct Kernel {
        const char* name;
        bool here;
        std::string (*walk)(const std::vector<std::uint8_t>&, std::size_t*);
    };
    const Kernel kernels[] = {{"AVX2, 32 bytes", have_avx2(), walk_big5_blocks<AVX2_BLOCKS>},
                              {"AVX-512, 64 bytes", have_avx512(), walk_big5_blocks<AVX512_BLOCK>}};
    std::vector<std::uint8_t> pairs;
    for (int n = 0; n < 65536; ++n) {
        pairs.push_back(static_cast<std::uint8_t>(n >> 8));
        pairs.push_back(static_cast<std::uint8_t>(n));
    }
    std::mt19937 rng(64);
    std::vector<std::uint8_t> mixed;
    while (mixed.size() < 200000) {
        for (int k = static_cast<int>(rng() % 8); k > 0; --k)
            mixed.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
        for (int k = static_cast<int>(rng() % 24); k > 0; --k) {
            mixed.push_back(static_cast<std::uint8_t>(0xA4 + rng() % 0x55)); // both planes
            mixed.push_back(
                static_cast<std::uint8_t>(rng() % 2 ? 0x40 + rng() % 63 : 0xA1 + rng() % 94));
        }
    }
    std::size_t ran = 0;
    for (const Kernel& k : kernels) {
        if (!k.here) continue;
        SCOPED_TRACE(k.name);
        check_every_shift<Big5toCNSConverter>("every pair", pairs, 64, k.walk);
        check_every_shift<Big5toCNSConverter>("mixed", mixed, 10, k.walk); // random: a few shifts
        ++ran;
    }
    if (ran == 0) GTEST_SKIP() << "no AVX2 here";
}

bool in_rows(std::uint8_t b) {
    return b >= CNS_FIRST && b <= CNS_LAST;
}

// The size of the unit at in[at] in state, and the state after it, where
// it is one that the kernels take: ASCII, a designator, a pair of row
// bytes. 0 for a unit of another kind.
std::size_t kernel_unit(const std::vector<std::uint8_t>& in, std::size_t at, ShiftState& state) {
    if (in[at] == ESC) {
        const EscapeAnswer d = designator_of(in.data() + at, in.data() + in.size());
        if (d == SHIFT_INVALID) return 0;
        state = *d;
        return DESIGNATORS[*d].size;
    }
    if (state == SHIFT_ASCII) return 1;
    if (at + 1 == in.size() || !in_rows(in[at]) || !in_rows(in[at + 1])) return 0;
    return 2;
}

// One unit of the byte loop at in[at]: an escape that is no designator
// drops the bytes that its recogniser reads, up to the one that breaks the
// match, and gives nothing; false where the input ends inside it.
bool byte_loop_unit(const std::vector<std::uint8_t>& in, std::size_t& at, ShiftState& state,
                    std::uint8_t*& o) {
    if (in[at] == ESC) {
        const EscapeAnswer d = designator_of(in.data() + at, in.data() + in.size());
        if (d == SHIFT_INVALID) { // as far as a stream of the byte loop takes it
            CNStoBig5Converter s(Isa::byte_loop);
            const Result r = s.convert(in.data() + at, in.size() - at, o, 0);
            at += r.taken;
            return r.status == detail::Status::fault;
        }
        state = *d;
        at += DESIGNATORS[*d].size;
    } else if (state == SHIFT_ASCII) {
        *o++ = in[at++];
    } else {
        Big5Code b = CNStoBig5(plane_of_shift(state), in[at], in[at + 1]);
        *o++ = b[0], *o++ = b[1], at += 2;
    }
    return true;
}

std::string output_of(const std::vector<std::uint8_t>& out, const std::uint8_t* o) {
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<std::size_t>(o - out.data()));
}

// The 64-byte blocks walked over a stream from its start, as the bulk path
// does it, a unit of the byte loop wherever they take nothing: the output
// of the byte loop, and each call stopping where a walk of its units says,
// at the first unit of another kind or the first that its blocks cut.
std::string walk_cns_blocks(const std::vector<std::uint8_t>& in, std::size_t* blocks_taking) {
    std::vector<std::uint8_t> out(in.size() + 256);
    std::uint8_t* o = out.data();
    ShiftState state = SHIFT_ASCII;
    std::size_t at = 0;
    while (at < in.size()) {
        if (in.size() - at >= 64) {
            const std::size_t blocks_end = at + (in.size() - at) / 64 * 64;
            std::size_t want = at;
            for (ShiftState s = state; want < blocks_end;) {
                const std::size_t size = kernel_unit(in, want, s);
                if (size == 0 || want + size > blocks_end) break;
                want += size;
            }
            const std::uint8_t* const stop =
                cns_blocks_avx512(in.data() + at, in.data() + in.size(), state, o);
            EXPECT_EQ(stop - in.data(), want) << "from " << at;
            if (stop - in.data() != static_cast<std::ptrdiff_t>(want)) return {};
            if (want > at) {
                *blocks_taking += (want - at + 63) / 64;
                at = want;
                continue;
            }
        }
        if (!byte_loop_unit(in, at, state, o)) return "the input ends inside an escape";
    }
    return output_of(out, o);
}

// The AVX2 units kernel walked over a stream from its start, as the bulk
// path does it, a unit of the byte loop after each call: the output of the
// byte loop, and each call stopping at a unit start, in the state there,
// no further than the first unit of another kind. It may stop sooner (for
// the runs, at an escape after pairs, near the end).
std::string walk_cns_units(const std::vector<std::uint8_t>& in, std::size_t* calls_taking) {
    std::vector<std::uint8_t> out(in.size() + 256), want(in.size() + 256);
    std::uint8_t* o = out.data();
    ShiftState state = SHIFT_ASCII;
    std::size_t at = 0;
    while (at < in.size()) {
        if (in.size() - at >= static_cast<std::size_t>(CNS_UNITS_READS)) {
            const CNSUnits u = cns_units_avx2(state, in.data() + at, in.data() + in.size(), o);
            const auto stop = static_cast<std::size_t>(u.in - in.data());
            std::uint8_t* w = want.data();
            ShiftState s = state;
            for (std::size_t k = at; k < stop;) {
                ShiftState next = s;
                const std::size_t size = kernel_unit(in, k, next);
                EXPECT_NE(size, 0u) << "from " << at << ": took a unit at " << k;
                EXPECT_TRUE(k + size <= stop) << "from " << at << ": cut a unit at " << k;
                if (size == 0 || k + size > stop) return {};
                byte_loop_unit(in, k, s, w);
            }
            EXPECT_EQ(u.state, s) << "from " << at;
            EXPECT_TRUE(std::equal(o, u.out, want.data(), w)) << "from " << at;
            if (u.state != s || !std::equal(o, u.out, want.data(), w)) return {};
            o = u.out;
            state = u.state;
            *calls_taking += stop > at;
            at = stop;
            if (at == in.size()) break;
        }
        if (!byte_loop_unit(in, at, state, o)) return "the input ends inside an escape";
    }
    return output_of(out, o);
}

void put(std::vector<std::uint8_t>& v, ShiftState state) {
    v.insert(v.end(), DESIGNATORS[state].bytes, DESIGNATORS[state].bytes + DESIGNATORS[state].size);
}

// Every pair of both planes, with designators between them at every other
// place.
std::vector<std::uint8_t> every_cns_pair() {
    std::vector<std::uint8_t> every;
    for (ShiftState plane : {SHIFT_PLANE1, SHIFT_PLANE2}) {
        put(every, plane);
        for (int n = 0; n < 94 * 94; ++n) {
            every.push_back(static_cast<std::uint8_t>(CNS_FIRST + n / 94));
            every.push_back(static_cast<std::uint8_t>(CNS_FIRST + n % 94));
            if (n % 7 == 3) put(every, n % 2 ? SHIFT_PLANE1 : SHIFT_PLANE2);
            if (n % 11 == 5) put(every, SHIFT_ASCII), every.push_back('a'), put(every, plane);
        }
    }
    return every;
}

// An escape that is no designator, broken at each of its bytes, where the
// kernels must stop.
void put_stray_escape(std::vector<std::uint8_t>& v, std::uint32_t pick) {
    static const std::vector<std::uint8_t> strays[] = {
        {ESC, 'x'}, {ESC, '(', 'G'}, {ESC, '$', 'A'}, {ESC, '$', '(', 'B'}, {ESC, ESC, '(', 'B'}};
    const auto& stray = strays[pick % std::size(strays)];
    v.insert(v.end(), stray.begin(), stray.end());
}

// Runs of each plane pattern and ASCII mixed; pairs with a byte outside
// the rows, and escapes that are no designator, where the kernels must
// stop.
std::vector<std::uint8_t> mixed_cns_units() {
    std::mt19937 rng(65);
    std::vector<std::uint8_t> mixed;
    while (mixed.size() < 200000) {
        put(mixed, SHIFT_ASCII);
        for (int k = static_cast<int>(rng() % 8); k > 0; --k)
            mixed.push_back(
                static_cast<std::uint8_t>(rng() % 4 ? 'a' + rng() % 26 : rng() % 0x80 & ~0x1B));
        put(mixed, rng() % 2 ? SHIFT_PLANE1 : SHIFT_PLANE2);
        for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
            const std::uint8_t outside[] = {0x00, 0x0A, 0x20, 0x7F, 0x80, 0xA4, 0xFF};
            for (int b = 0; b < 2; ++b) // row, column: now and then outside the rows
                mixed.push_back(static_cast<std::uint8_t>(rng() % 9 ? CNS_FIRST + rng() % 94
                                                                    : outside[rng() % 7]));
            if (rng() % 5 == 0) put(mixed, rng() % 2 ? SHIFT_PLANE1 : SHIFT_PLANE2);
            if (rng() % 16 == 0) put_stray_escape(mixed, static_cast<std::uint32_t>(rng()));
        }
        if (rng() % 3 == 0) put(mixed, SHIFT_PLANE2); // a repeated designator
        if (rng() % 8 == 0) put_stray_escape(mixed, static_cast<std::uint32_t>(rng()));
    }
    return mixed;
}

// Sentences of prose: long stretches of pairs, each ended by a few ASCII
// bytes between designators, now and then two designators in a row.
std::vector<std::uint8_t> prose_cns_units() {
    std::mt19937 rng(34);
    std::vector<std::uint8_t> prose;
    put(prose, SHIFT_PLANE1);
    while (prose.size() < 100000) {
        for (int k = 16 + static_cast<int>(rng() % 48); k > 0; --k)
            for (int b = 0; b < 2; ++b)
                prose.push_back(static_cast<std::uint8_t>(CNS_FIRST + rng() % 94));
        put(prose, SHIFT_ASCII);
        for (int k = static_cast<int>(rng() % 4); k > 0; --k)
            prose.push_back(rng() % 2 ? '\n' : ' ');
        if (rng() % 4 == 0) put(prose, SHIFT_ASCII);
        put(prose, rng() % 3 ? SHIFT_PLANE1 : SHIFT_PLANE2);
    }
    return prose;
}

// Every pair of both planes, each starting in every place of a block;
// the mixed units at a few shifts, being random.
TEST(Vector, CNStoBig5BlocksOf64MatchTheByteLoop) {
    if (!have_avx512()) GTEST_SKIP() << "no AVX-512 (F, BW, VL, VBMI, VBMI2) here";
    check_every_shift<CNStoBig5Converter>("every pair", every_cns_pair(), 64, walk_cns_blocks);
    check_every_shift<CNStoBig5Converter>("mixed", mixed_cns_units(), 10, walk_cns_blocks);
}

// The same for the AVX2 units kernel, whose blocks are 32 or 64 bytes.
TEST(Vector, CNStoBig5UnitsMatchTheByteLoop) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    // Few calls where pairs come in stretches: the kernel goes on over the
    // designators after them.
    check_every_shift<CNStoBig5Converter>("every pair", every_cns_pair(), 64, walk_cns_units, 64);
    check_every_shift<CNStoBig5Converter>("mixed", mixed_cns_units(), 64, walk_cns_units);
    check_every_shift<CNStoBig5Converter>("prose", prose_cns_units(), 64, walk_cns_units, 64);
}

// The count of a piece for a room, a byte at a time: the longest start
// of the most bytes no start of which gives more than room, each byte
// giving one and each ESC giving back a designator's bytes.
std::size_t piece_by_bytes(const std::uint8_t* p, std::size_t most, std::size_t room) {
    std::size_t cut = 0;
    for (std::size_t x = 0; x < most; ++x) {
        if (p[x] == ESC)
            cut += x + 1 < most && p[x + 1] == DESIGNATORS[SHIFT_PLANE1].bytes[1]
                       ? DESIGNATORS[SHIFT_PLANE1].size
                       : DESIGNATORS[SHIFT_ASCII].size;
        if (x + 1 > room + cut) return x;
    }
    return most;
}

// Every room below every size up to five blocks, at starts of every place
// in a block, over text thick with escapes, some of them before a $, runs
// of them where the piece gives nothing: where the count passes the room
// inside a block, in its last bytes, and not at all, and below a block.
TEST(Vector, CNStoBig5PieceCountMatchesTheBytes) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(66);
    const std::uint8_t bytes[] = {ESC, ESC, ESC, '$', '$', '(', 'G', 'B', 'a', 0xA4};
    std::vector<std::uint8_t> text(4096);
    for (std::size_t k = 0; k < text.size(); ++k)
        text[k] = k / 512 % 2 ? bytes[rng() % sizeof bytes] : (rng() % 8 ? 'a' : ESC);
    std::size_t passed = 0;
    for (std::size_t start = 0; start + 200 <= text.size(); start += 13) {
        const std::uint8_t* p = text.data() + start;
        for (std::size_t most = 1; most <= 160; ++most)
            for (std::size_t room = 0; room < most; ++room) {
                const std::size_t want = piece_by_bytes(p, most, room);
                ASSERT_EQ(cns_piece_avx2(p, most, room), want)
                    << "start " << start << ", most " << most << ", room " << room;
                passed += want < most;
            }
    }
    EXPECT_GT(passed, 100000u);
}

} // namespace
} // namespace big5cns
#endif
