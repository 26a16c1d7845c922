// SPDX-License-Identifier: BSD-2-Clause
#include "cnstobig5_stream.h"
#include "cnstobig5.h"
#include "cnstobig5_kernels.h"
#include "scan.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>

namespace big5cns {

using detail::Fault;
using detail::FaultKind;
using detail::Result;
using detail::Status;

namespace {

// The first four bytes at p as a word, in memory order.
constexpr std::uint32_t word_at(const std::uint8_t* p) {
    if (std::is_constant_evaluated()) { // memcpy is not constexpr; the same word
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= std::uint32_t{p[i]}
                 << 8 * (std::endian::native == std::endian::little ? i : 3 - i);
        return w;
    }
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The mask of a word's first three bytes.
constexpr std::uint8_t FIRST_THREE[4] = {0xFF, 0xFF, 0xFF, 0x00};

// The number of the state that a whole designator at p gives, or -1 for
// anything else, and for fewer than four bytes before end. No branch on
// which designator it is: random text changes plane at every other
// character. A number, not an EscapeAnswer: this is the bulk loop's, and
// the optional costs a tenth more instructions on mixed text.
constexpr std::int32_t designator_at(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 4) return -1;
    const std::uint32_t w = word_at(p);
    std::int32_t n = -1;
    n = (w & word_at(FIRST_THREE)) == word_at(DESIGNATORS[SHIFT_ASCII].bytes) ? 0 : n;
    n = w == word_at(DESIGNATORS[SHIFT_PLANE1].bytes) ? 1 : n;
    n = w == word_at(DESIGNATORS[SHIFT_PLANE2].bytes) ? 2 : n;
    return n;
}

// As the byte loop answers (get_shift, below), for every escape that
// matters.
static_assert(recognises_designators([](const std::uint8_t* bytes) {
    const std::int32_t n = designator_at(bytes, bytes + 4);
    return Recognised{n < 0 ? SHIFT_INVALID : EscapeAnswer{state_from_number(n)},
                      n < 0 ? 0 : DESIGNATORS[n].size};
}));

} // namespace

// Out of the anonymous namespace: where a build has no x86 kernels, the
// tables of AVX2 and AVX-512 stand unused, and are meant to.
// A table of kernels for each path, which the stream picks once, when it
// is made (see convert_units below); the byte loop takes every unit a
// kernel leaves. run: pairs and plane designators in a plane, as far as
// they go; run.in == in where it takes nothing. block: 64 bytes of any kind
// of text from a unit start; 0 where it takes nothing. The byte loop's
// table has no bulk loop at all.
template <Isa I> struct CNStoBig5Table {
    static constexpr Isa ISA = I;
    static constexpr bool has_bulk = I != Isa::byte_loop, has_runs = false, has_blocks = false;
};

// The AVX2 run, its indexes then turned into codes by the pass that a
// table names.
template <void (*ToCodes)(std::uint8_t*, std::uint8_t*)>
CNSRun run_then(std::uint8_t plane, const std::uint8_t* in, const std::uint8_t* end,
                std::uint8_t* big5) {
    const CNSRun r = cns_run_avx2(plane, in, end, big5);
    if (r.indexes != r.big5) {
        // The pass loads 32 bytes where fewer are indexes, and looks up
        // what it loads: bytes that were set, if not to output yet.
        std::memset(r.big5, 0, CNS_INDEXES_AVX2_STORES);
        ToCodes(r.indexes, r.big5);
    }
    return r;
}

// The AVX2 blocks, which take units of every kind, and the runs for
// dense text: see convert_all_units.
template <> struct CNStoBig5Table<Isa::avx2> {
    static constexpr Isa ISA = Isa::avx2;
    static constexpr bool has_bulk = true, has_runs = true, has_blocks = false;
    static CNSRun run(std::uint8_t plane, const std::uint8_t* in, const std::uint8_t* end,
                      std::uint8_t* big5) {
        return run_then<cns_indexes_to_big5_avx2>(plane, in, end, big5);
    }
    static CNSUnits units(ShiftState state, const std::uint8_t* in, const std::uint8_t* end,
                          std::uint8_t* out) {
        return cns_units_avx2(state, in, end, out);
    }
    static std::size_t piece(const std::uint8_t* p, std::size_t most, std::size_t room) {
        return cns_piece_avx2(p, most, room);
    }
};

// The AVX2 runs, their indexes turned into codes by the wider pass; and
// the 64-byte blocks.
template <> struct CNStoBig5Table<Isa::avx512> {
    static constexpr Isa ISA = Isa::avx512;
    static constexpr bool has_bulk = true, has_runs = true, has_blocks = true;
    static CNSRun run(std::uint8_t plane, const std::uint8_t* in, const std::uint8_t* end,
                      std::uint8_t* big5) {
        return run_then<cns_indexes_to_big5_avx512>(plane, in, end, big5);
    }
    static const std::uint8_t* blocks(const std::uint8_t* in, const std::uint8_t* readable,
                                      ShiftState& state, std::uint8_t*& out) {
        return cns_blocks_avx512(in, readable, state, out);
    }
};

namespace {

// What a piece of input gives at most: a byte apiece, less what its
// designators give back, all their bytes. An ESC stands for a designator of
// the ASCII size, an ESC before the byte that starts the plane designators
// for one of theirs. Where an ESC is no designator, or is the column of a
// pair, the kernels and the loops here stop before it, so the bound holds
// for every piece that they take.
constexpr std::size_t ASCII_CUT = DESIGNATORS[SHIFT_ASCII].size;
constexpr std::size_t PLANE_CUT = DESIGNATORS[SHIFT_PLANE1].size;
constexpr std::uint8_t PLANE_MARK = DESIGNATORS[SHIFT_PLANE1].bytes[1];
static_assert(DESIGNATORS[SHIFT_PLANE2].size == PLANE_CUT &&
                  DESIGNATORS[SHIFT_PLANE2].bytes[1] == PLANE_MARK &&
                  DESIGNATORS[SHIFT_ASCII].bytes[1] != PLANE_MARK && PLANE_CUT == ASCII_CUT + 1,
              "one mark and one size for the plane designators, a byte longer than ASCII's");

// What the byte at p[x] gives back, of the most bytes at p.
constexpr std::size_t cut_at(const std::uint8_t* p, std::size_t x, std::size_t most) {
    if (p[x] != ESC) return 0;
    return x + 1 < most && p[x + 1] == PLANE_MARK ? PLANE_CUT : ASCII_CUT;
}

#if defined(__SSE2__)
// What each of 16 bytes gives back, given the same bytes a byte on.
inline __m128i cuts_of(__m128i bytes, __m128i after) {
    const __m128i esc = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(ESC)));
    const __m128i mark = _mm_cmpeq_epi8(after, _mm_set1_epi8(static_cast<char>(PLANE_MARK)));
    return _mm_and_si128(esc, _mm_sub_epi8(_mm_set1_epi8(ASCII_CUT), mark)); // a mark is -1
}

inline std::size_t sum_of(__m128i v) {
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128()); // no popcnt needed
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// The first place in the len bytes from x, whose cuts are given, where
// the bytes from the start would give more than room, cut being what the
// bytes before x give back; x + len where there is none.
inline std::size_t first_past_room(__m128i cuts, std::size_t x, std::size_t len, std::size_t cut,
                                   std::size_t room) {
    auto escapes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(cuts, _mm_setzero_si128())));
    const auto planes = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(cuts, _mm_set1_epi8(static_cast<char>(PLANE_CUT)))));
    for (;; escapes &= escapes - 1) {
        const std::size_t k = room + cut - x; // where it passes, if no ESC comes first
        const auto j = escapes ? static_cast<std::size_t>(std::countr_zero(escapes)) : len;
        if (k < j) return x + k;
        if (j >= len) return x + len;
        cut += planes >> j & 1 ? PLANE_CUT : ASCII_CUT;
    }
}
#endif

// The longest start of the most bytes at p no start of which gives more
// than room, most > room.
std::size_t piece_for_room(const std::uint8_t* p, std::size_t most, std::size_t room) {
    std::size_t x = 0, cut = 0; // every start of the x bytes gives no more than room
#if defined(__SSE2__)
    auto load = [p](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    };
    for (; most - x > 32 && x + 32 <= room + cut; x += 32) // it cannot pass inside
        cut += sum_of(
            _mm_add_epi8(cuts_of(load(x), load(x + 1)), cuts_of(load(x + 16), load(x + 17))));
    for (; most - x > 16; x += 16) {
        const __m128i cuts = cuts_of(load(x), load(x + 1));
        if (x + 16 > room + cut) { // it may pass inside
            const std::size_t past = first_past_room(cuts, x, 16, cut, room);
            if (past < x + 16) return past;
        }
        cut += sum_of(cuts);
    }
    if (most >= 16) { // the last bytes, in the 16 that end there, those counted masked off
        alignas(16) static constexpr std::uint8_t LATER[32] = {
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i last = load(most - 16);
        const std::size_t counted = x - (most - 16);
        const __m128i cuts =
            _mm_and_si128(cuts_of(last, _mm_srli_si128(last, 1)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(LATER + 16 - counted)));
        return first_past_room(cuts, most - 16, 16, cut, room);
    }
#endif
    for (; x < most; ++x) {
        const std::size_t c = cut + cut_at(p, x, most);
        if (x + 1 > room + c) break;
        cut = c;
    }
    return x;
}

// A table that counts a piece for a room with a kernel of its own.
template <class K>
concept CountsPieces = requires(const std::uint8_t* p, std::size_t n) {
    { K::piece(p, n, n) } -> std::same_as<std::size_t>;
};

// piece_for_room, with the table's kernel where it has one.
template <class K>
std::size_t piece_with(const std::uint8_t* p, std::size_t most, std::size_t room) {
    if constexpr (CountsPieces<K>) return K::piece(p, most, room);
    return piece_for_room(p, most, room);
}

// How far from p the kernels and copies may read while o fills the room
// up to out_end: no further than readable, nor than where the input may
// give more than the room. The first answer holds at every unit start
// after, as the room fills by what the units give; it is renewed when
// the kernels come near it. A long room takes in as many bytes as it
// has, then as many as are left, each a call of a kernel; a short one is
// counted out exactly, with the count of K's table.
template <class K> class Reach {
  public:
    Reach(const std::uint8_t* p, const std::uint8_t* readable, const std::uint8_t* o,
          const std::uint8_t* out_end)
        : readable_(readable), out_end_(out_end) {
        renew(p, o);
    }

    const std::uint8_t* from(const std::uint8_t* p, const std::uint8_t* o) {
        if (!last_ && reach_ - p < RENEW) renew(p, o);
        return std::max(reach_, p); // the units after a full room give nothing
    }

    // Whether no kernel will read far enough from p again.
    bool kernels_done(const std::uint8_t* p) const {
        return last_ && reach_ - p < std::min(CNS_RUN_READS, CNS_UNITS_READS);
    }

  private:
    static constexpr std::ptrdiff_t RENEW = 64; // as far as any kernel reads
    static constexpr std::size_t COUNTED = 160; // rooms counted out exactly
    static_assert(RENEW >= CNS_RUN_READS && RENEW >= CNS_UNITS_READS &&
                  RENEW >= CNS_BLOCK_AVX512_READS);

    void renew(const std::uint8_t* p, const std::uint8_t* o) {
        const auto room = static_cast<std::size_t>(out_end_ - o);
        const auto most = static_cast<std::size_t>(readable_ - p);
        last_ = room < COUNTED || room >= most;
        reach_ = room >= most ? readable_ : last_ ? p + piece_with<K>(p, most, room) : p + room;
    }

    const std::uint8_t* readable_;
    const std::uint8_t* out_end_;
    const std::uint8_t* reach_;
    bool last_; // reach_ will not grow
};

// A table whose kernel takes units of every kind.
template <class K>
concept TakesAllUnits = requires(ShiftState s, const std::uint8_t* p, std::uint8_t* o) {
    { K::units(s, p, p, o) } -> std::same_as<CNSUnits>;
};

// Whether the bulk loops take the pair whose row byte is at p: its column
// is there and no ESC, which the byte loop takes as a column and the room's
// count as a designator, and o has room for its two bytes.
inline bool takes_pair(const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t* o,
                       const std::uint8_t* out_end) {
    return end - p >= 2 && out_end - o >= 2 && p[1] != ESC;
}

// The Big5 bytes of the pair at p, in plane, to o; both move on.
inline void put_pair(std::uint8_t plane, const std::uint8_t*& p, std::uint8_t*& o) {
    const Big5Code big5 = CNStoBig5(plane, p[0], p[1]);
    o[0] = big5[0];
    o[1] = big5[1];
    o += 2;
    p += 2;
}

// The units from p where no kernel reads far enough, one at a time, as
// convert_all_units takes them; no further than reach where they give as
// many bytes as they have. Unused where a build has no x86 kernels.
[[maybe_unused]] const std::uint8_t*
units_one_by_one(const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t* readable,
                 const std::uint8_t* reach, ShiftState& state, std::uint8_t*& o,
                 const std::uint8_t* out_end) {
    while (p < end) {
        if (*p == ESC) {
            const std::int32_t shift = designator_at(p, readable);
            if (shift < 0) break; // for the byte loop
            p += DESIGNATORS[shift].size;
            state = state_from_number(shift);
        } else if (state == SHIFT_ASCII) {
            if (reach <= p) break; // the room is full
            p = copy_to_byte(p, reach, ESC, o);
        } else {
            if (!takes_pair(p, end, o, out_end)) break;
            put_pair(plane_of_shift(state), p, o);
        }
    }
    return p;
}

// convert_units below for such a table: the kernel as far as it goes, then
// a unit by other means, and the kernel again. Where it takes nothing at
// once, not again for a few units. Where it stops before a block that the
// runs take, the runs; and while they take long stretches, as in dense
// text, the runs alone between the units of other kinds. A piece starts
// with the runs, which leave a short stretch at once: most pieces are
// cut from text like the pieces before them, and dense text would pay a
// try of the kernel at each.
template <class K>
const std::uint8_t* convert_all_units(const std::uint8_t* p, const std::uint8_t* const end,
                                      const std::uint8_t* const readable, ShiftState& state_io,
                                      std::uint8_t*& out, std::uint8_t* const out_end) {
    constexpr std::ptrdiff_t LONG_RUN = 128;
    std::uint8_t* o = out;
    Reach<K> room(p, readable, o, out_end);
    auto reach = [&] { return room.from(p, o); };
    ShiftState state = state_io; // in a register, not through the reference
    std::size_t units_before_kernel = 0;
    bool runs_first = true; // at the start, and after a long run
    auto run = [&](const std::uint8_t* from) {
        const CNSRun r = K::run(plane_of_shift(state), from, reach(), o);
        if (r.in != from) runs_first = r.in - from >= LONG_RUN; // else at another unit
        p = r.in;
        o = r.big5;
        state = shift_of_plane(r.plane);
    };
    for (;;) {
        if (room.kernels_done(p)) {
            p = units_one_by_one(p, end, readable, reach(), state, o, out_end);
            break;
        }
        if (runs_first) {
            if (state != SHIFT_ASCII && reach() - p >= CNS_RUN_READS) run(p);
        } else if (units_before_kernel == 0 && reach() - p >= CNS_UNITS_READS) {
            const CNSUnits u = K::units(state, p, reach(), o);
            const bool took = u.in != p;
            p = u.in;
            o = u.out;
            state = u.state;
            if (u.for_runs) {
                run(p);
                if (p != u.in) continue;
            } else if (!took) {
                units_before_kernel = 16;
            }
        } else {
            units_before_kernel -= units_before_kernel > 0;
        }
        if (p >= end) break;
        if (*p == ESC) {
            // Designators and the ASCII between them, as where a sentence
            // ends and another begins: the kernels go on after them.
            std::int32_t shift;
            do {
                shift = designator_at(p, readable);
                if (shift < 0) break;
                p += DESIGNATORS[shift].size;
                state = state_from_number(shift);
                if (state == SHIFT_ASCII && p < end) p = copy_to_byte(p, reach(), ESC, o);
            } while (p < end && *p == ESC);
            if (shift < 0) break; // for the byte loop
        } else if (state == SHIFT_ASCII) {
            if (reach() == p) break; // the room is full
            p = copy_to_byte(p, reach(), ESC, o);
        } else {
            if (!takes_pair(p, end, o, out_end)) break;
            const std::uint8_t plane = plane_of_shift(state);
            do {
                put_pair(plane, p, o);
            } while (takes_pair(p, end, o, out_end) && *p != ESC && units_before_kernel == 0 &&
                     reach() - p < CNS_UNITS_READS);
        }
    }
    out = o;
    state_io = state;
    return p;
}

// The whole units of [p, end), with the kernels of K, straight to o, as
// many as give no more than out_end, up to an escape that is not a whole
// designator or a row byte whose column is not there. Gives where it
// stopped; the kernels may store past out_end, never past what the input
// they read would give (see Reach). The byte loop defines the behaviour
// and takes over at those points; this must give the same bytes.
// The kernels and copies read up to readable, which may lie past end: the
// pairs of the loop below stop at end, and every unit taken lies before
// readable, all ESC past end where readable lies past the input.
template <class K>
const std::uint8_t* convert_units(const std::uint8_t* p, const std::uint8_t* const end,
                                  const std::uint8_t* const readable, ShiftState& state,
                                  std::uint8_t*& out, std::uint8_t* const out_end) {
    if constexpr (!K::has_bulk) return p;
    if constexpr (TakesAllUnits<K>)
        return convert_all_units<K>(p, end, readable, state, out, out_end);
    std::uint8_t* o = out;
    Reach<K> room(p, readable, o, out_end);
    auto reach = [&] { return room.from(p, o); };
    std::uint8_t plane = plane_of_shift(state); // in a plane state
    std::size_t pairs_before_run = 0;           // to go before a run is tried again
    std::size_t rounds_before_block = 0;        // to go before a block is tried again
    for (;;) {
        // Text takes 64-byte blocks, as far as they go, then a unit below;
        // where they take nothing, the units below go on for a while.
        if constexpr (K::has_blocks) {
            if (rounds_before_block > 0) {
                --rounds_before_block;
            } else if (reach() - p >= CNS_BLOCK_AVX512_READS) {
                const std::uint8_t* const q = K::blocks(p, reach(), state, o);
                if (q == p) rounds_before_block = 16;
                p = q;
                plane = plane_of_shift(state);
            }
        }
        if (state == SHIFT_ASCII) {
            if (reach() == p) break; // the room is full
            p = copy_to_byte(p, reach(), ESC, o);
        } else {
            for (;;) {
                if constexpr (K::has_runs) {
                    if (pairs_before_run == 0) {
                        // Pairs and plane designators, up to another unit.
                        CNSRun run = K::run(plane, p, reach(), o);
                        // A pair outside the rows at once: then not again at
                        // every pair.
                        if (run.in == p && reach() - p >= CNS_RUN_READS && *p != ESC)
                            pairs_before_run = 16;
                        p = run.in;
                        o = run.big5;
                        plane = run.plane;
                        state = shift_of_plane(plane);
                    }
                    pairs_before_run -= pairs_before_run > 0;
                }
                if (!takes_pair(p, end, o, out_end) || *p == ESC) break;
                put_pair(plane, p, o);
            }
        }
        if (p >= end || *p != ESC) break;
        const std::int32_t shift = designator_at(p, readable);
        if (shift < 0) break; // for the byte loop
        p += DESIGNATORS[shift].size;
        state = state_from_number(shift);
        plane = plane_of_shift(state);
    }
    out = o;
    return p;
}

// The scratch output of a call: the kernels store ahead of what they give,
// and an escape gives nothing, so nothing says before the end of a call
// how much of the caller's room it gives. Every kernel stores within as
// many bytes from its output as it reads of its input, and PAD bytes past
// its output at most. The last TAIL bytes of a piece go through a copy
// with PAD bytes of ESC after it, which stop every kernel, so that the
// kernels run to the piece's end.
constexpr std::size_t SCRATCH = 4096;
constexpr std::size_t TAIL = 64;
constexpr std::size_t PAD = 64;
static_assert(CNS_BLOCK_AVX512_STORES <= CNS_BLOCK_AVX512_READS &&
                  CNS_INDEXES_AVX2_STORES <= CNS_RUN_READS,
              "stores within the output that the input read can give");
static_assert(CNS_UNITS_AVX2_STORES <= CNS_UNITS_READS && PAD >= CNS_UNITS_READS &&
                  PAD >= CNS_UNITS_AVX2_STORES,
              "the AVX2 blocks within the output that their input gives, and the pad");
static_assert(PAD >= CNS_BLOCK_AVX512_READS && PAD >= CNS_RUN_READS, "a kernel reads the pad only");
static_assert(PAD >= CNS_BLOCK_AVX512_STORES && PAD >= CNS_INDEXES_AVX2_STORES,
              "stores past the output stay in the scratch");

// The units of the take bytes at p through the scratch at s, with the
// kernels of K, no more than fit before s_end; gives where it stopped and
// moves s past their output. (s_end is no pointer to const: the scratch
// past s is not yet written, and GCC takes such a pointer for a read.)
template <class K>
const std::uint8_t* convert_piece(const std::uint8_t* p, std::size_t take, ShiftState& state,
                                  std::uint8_t*& s, std::uint8_t* s_end) {
    const std::uint8_t* const piece_end = p + take;
    // A kernel that takes units of every kind leaves the last few to a
    // unit at a time, which costs less there than the copy.
    if constexpr (TakesAllUnits<K>) {
        return convert_units<K>(p, piece_end, piece_end, state, s, s_end);
    } else {
        p = convert_units<K>(p, piece_end - std::min(take, TAIL), piece_end, state, s, s_end);
        if (const auto left = static_cast<std::size_t>(piece_end - p); left > 0 && left <= TAIL) {
            std::uint8_t tail[TAIL + PAD];
            std::memcpy(tail, p, left);
            std::memset(tail + left, ESC, PAD);
            p += convert_units<K>(tail, tail + left, tail + left + PAD, state, s, s_end) - tail;
        }
        return p;
    }
}

// The units of as much of [p, end) as the scratch takes and the room holds,
// through the scratch, then copied to o; the kernels of isa's table, which
// is picked here once for the whole piece.
const std::uint8_t* convert_through_scratch(Isa isa, const std::uint8_t* p, const std::uint8_t* end,
                                            ShiftState& state, std::uint8_t*& o,
                                            const std::uint8_t* out_end) {
    std::uint8_t scratch[SCRATCH + PAD];
    std::uint8_t* s = scratch;
    const std::size_t room = std::min(static_cast<std::size_t>(out_end - o), SCRATCH);
    const std::size_t take = std::min(static_cast<std::size_t>(end - p), SCRATCH);
    const std::uint8_t* q = detail::with_table<CNStoBig5Table>(isa, [&](auto table) {
        return convert_piece<decltype(table)>(p, take, state, s, scratch + room);
    });
    if (s != scratch) copy_up_to(scratch, s, o); // o may be null, with no room
    return q;
}

} // namespace

template <> Isa CNStoBig5Converter::table() const noexcept {
    return detail::with_table<CNStoBig5Table>(isa_,
                                              [](auto table) { return decltype(table)::ISA; });
}

// The escape recogniser, a byte at a time after an ESC: gives MORE where
// the designator goes on, else the state that it ends in, or SHIFT_INVALID
// where the match breaks. Every byte read is used up, the one that breaks
// the match included.
constexpr CNStoBig5Pending::Step CNStoBig5Pending::get_shift(std::uint8_t b) noexcept {
    const Escape at = escape;
    escape = NO_ESCAPE;
    switch (at) {
    case AFTER_ESC:
        if (b == '(') escape = AFTER_PAREN;
        if (b == '$') escape = AFTER_DOLLAR;
        return escape != NO_ESCAPE ? MORE : Step{false, SHIFT_INVALID};
    case AFTER_PAREN: return {false, b == 'B' ? EscapeAnswer{SHIFT_ASCII} : SHIFT_INVALID};
    case AFTER_DOLLAR:
        if (b != '(') return {false, SHIFT_INVALID};
        escape = AFTER_DOLLAR_PAREN;
        return MORE;
    default:
        return {false, b == 'G'   ? EscapeAnswer{SHIFT_PLANE1}
                       : b == 'H' ? EscapeAnswer{SHIFT_PLANE2}
                                  : SHIFT_INVALID};
    }
}

// The byte loop's recogniser, fed from the ESC on, as the bulk loop's.
static_assert(recognises_designators([](const std::uint8_t* bytes) {
    CNStoBig5Pending held;
    held.escape = held.AFTER_ESC;
    for (std::size_t taken = 1; taken < 4;) {
        const CNStoBig5Pending::Step step = held.get_shift(bytes[taken++]);
        if (!step.more) return Recognised{step.answer, taken};
    }
    return Recognised{SHIFT_INVALID, 4}; // it wants a fifth byte: no designator
}));

constexpr std::ptrdiff_t FEW_FOR_SCRATCH = 8;

// Whether the room holds the smallest unit that gives output in state: a
// room with less takes nothing through the scratch but designators, which
// the byte loop takes for less, as it takes the pair that ends the room.
// (Most rooms hold a pair: one test for them.)
constexpr bool holds_a_unit(std::ptrdiff_t room, ShiftState state) {
    return room >= 2 || (room == 1 && state == SHIFT_ASCII);
}

template <> Result CNStoBig5Converter::convert_rest(detail::Call& c) noexcept {
    CNStoBig5Pending& held = pending_;
    while (c.p < c.end) {
        if (!overflow_.empty()) return end_call(c, Status::output_full);
        // The last few bytes of a call, often a unit that the next call
        // ends, cost less a byte at a time than through the scratch.
        if (isa_ != Isa::byte_loop && held.escape == held.NO_ESCAPE && held.row < 0 &&
            holds_a_unit(c.out_end - c.o, state_) && c.end - c.p >= FEW_FOR_SCRATCH) {
            const std::uint8_t* const before = c.p;
            c.p = convert_through_scratch(isa_, c.p, c.end, state_, c.o, c.out_end);
            if (c.p == c.end) break;
            if (c.p != before)
                continue; // a unit cut by the scratch's end, or one for the byte loop
        }
        // The byte loop, a byte at a time.
        const std::uint8_t b = *c.p++;
        if (held.escape != held.NO_ESCAPE) {
            const CNStoBig5Pending::Step step = held.get_shift(b);
            if (!step.more && step.answer == SHIFT_INVALID) {
                fault_ = Fault{FaultKind::invalid_escape, held.started_at};
                return end_call(c, Status::fault);
            }
            if (!step.more) state_ = *step.answer;
        } else if (held.row >= 0) {
            Big5Code big5 =
                CNStoBig5(plane_of_shift(state_), static_cast<std::uint8_t>(held.row), b);
            overflow_.put(big5.data(), 2, c.o, c.out_end);
            held.row = -1;
        } else if (b == ESC) {
            held.escape = held.AFTER_ESC;
            held.started_at = position_of(c, c.p - 1);
        } else if (state_ == SHIFT_ASCII) {
            overflow_.put(&b, 1, c.o, c.out_end);
        } else {
            held.row = b;
            held.started_at = position_of(c, c.p - 1);
        }
    }
    return end_convert(c);
}

template <> Result CNStoBig5Converter::finish_rest(detail::Call& c) noexcept {
    return end_finish(c, pending_.drop_unfinished());
}

} // namespace big5cns
