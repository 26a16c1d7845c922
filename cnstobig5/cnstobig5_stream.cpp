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
    if (!r.coded && r.big5 != big5) {
        // The pass loads 32 bytes where fewer are indexes, and looks up
        // what it loads: bytes that were set, if not to output yet.
        std::memset(r.big5, 0, CNS_INDEXES_AVX2_STORES);
        ToCodes(big5, r.big5);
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

// A table whose kernel takes units of every kind.
template <class K>
concept TakesAllUnits = requires(ShiftState s, const std::uint8_t* p, std::uint8_t* o) {
    { K::units(s, p, p, o) } -> std::same_as<CNSUnits>;
};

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
                                      std::uint8_t*& out) {
    constexpr std::ptrdiff_t LONG_RUN = 128;
    std::uint8_t* o = out;
    ShiftState state = state_io; // in a register, not through the reference
    std::size_t units_before_kernel = 0;
    bool runs_first = true; // at the start, and after a long run
    auto run = [&](const std::uint8_t* from) {
        const CNSRun r = K::run(plane_of_shift(state), from, readable, o);
        if (r.in != from) runs_first = r.in - from >= LONG_RUN; // else at another unit
        p = r.in;
        o = r.big5;
        state = shift_of_plane(r.plane);
    };
    for (;;) {
        if (runs_first) {
            if (state != SHIFT_ASCII && readable - p >= CNS_RUN_READS) run(p);
        } else if (units_before_kernel == 0 && readable - p >= CNS_UNITS_READS) {
            const CNSUnits u = K::units(state, p, readable, o);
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
                if (state == SHIFT_ASCII && p < end) p = copy_to_byte(p, readable, ESC, o);
            } while (p < end && *p == ESC);
            if (shift < 0) break; // for the byte loop
        } else if (state == SHIFT_ASCII) {
            p = copy_to_byte(p, readable, ESC, o);
        } else {
            if (end - p < 2) break;
            const std::uint8_t plane = plane_of_shift(state);
            do {
                const Big5Code big5 = CNStoBig5(plane, p[0], p[1]);
                o[0] = big5[0];
                o[1] = big5[1];
                o += 2;
                p += 2;
            } while (end - p >= 2 && *p != ESC && units_before_kernel == 0 &&
                     readable - p < CNS_UNITS_READS);
        }
    }
    out = o;
    state_io = state;
    return p;
}

// The whole units of [p, end), with the kernels of K, straight to o, which
// has room for as many bytes as that holds, up to an escape that is not a
// whole designator or a row byte whose column is not there. Gives where it
// stopped. The byte loop defines the behaviour and takes over at those
// points; this must give the same bytes.
// The kernels and copies read up to readable, which may lie past end: the
// pairs of the loop below stop at end, and every unit taken lies before
// readable, all ESC past end where readable lies past the input.
template <class K>
const std::uint8_t* convert_units(const std::uint8_t* p, const std::uint8_t* const end,
                                  const std::uint8_t* const readable, ShiftState& state,
                                  std::uint8_t*& out) {
    if constexpr (!K::has_bulk) return p;
    if constexpr (TakesAllUnits<K>) return convert_all_units<K>(p, end, readable, state, out);
    std::uint8_t* o = out;
    std::uint8_t plane = plane_of_shift(state); // in a plane state
    std::size_t pairs_before_run = 0;           // to go before a run is tried again
    std::size_t rounds_before_block = 0;        // to go before a block is tried again
    for (;;) {
        // Text takes 64-byte blocks, as far as they go, then a unit below;
        // where they take nothing, the units below go on for a while.
        if constexpr (K::has_blocks) {
            if (rounds_before_block > 0) {
                --rounds_before_block;
            } else if (readable - p >= CNS_BLOCK_AVX512_READS) {
                const std::uint8_t* const q = K::blocks(p, readable, state, o);
                if (q == p) rounds_before_block = 16;
                p = q;
                plane = plane_of_shift(state);
            }
        }
        if (state == SHIFT_ASCII) {
            p = copy_to_byte(p, readable, ESC, o);
        } else {
            for (;;) {
                if constexpr (K::has_runs) {
                    if (pairs_before_run == 0) {
                        // Pairs and plane designators, up to another unit.
                        CNSRun run = K::run(plane, p, readable, o);
                        // A pair outside the rows at once: then not again at
                        // every pair.
                        if (run.in == p && readable - p >= CNS_RUN_READS && *p != ESC)
                            pairs_before_run = 16;
                        p = run.in;
                        o = run.big5;
                        plane = run.plane;
                        state = shift_of_plane(plane);
                    }
                    pairs_before_run -= pairs_before_run > 0;
                }
                if (end - p < 2 || *p == ESC) break;
                Big5Code big5 = CNStoBig5(plane, p[0], p[1]);
                o[0] = big5[0];
                o[1] = big5[1];
                o += 2;
                p += 2;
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

// The whole units of [p, end) with the table of isa.
const std::uint8_t* convert_units(Isa isa, const std::uint8_t* p, const std::uint8_t* end,
                                  const std::uint8_t* readable, ShiftState& state,
                                  std::uint8_t*& out) {
    return detail::with_table<CNStoBig5Table>(isa, [&](auto table) {
        return convert_units<decltype(table)>(p, end, readable, state, out);
    });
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

// How much of the most bytes at p to convert for room bytes of output, more
// than room where it holds escapes: every designator gives nothing for an
// ESC and two or three bytes more, and every other byte gives one at most.
// Where an ESC is no designator, or the column of a pair, that does not
// hold, and the piece may give more than room (see convert_piece).
constexpr std::size_t ROOM_WORTH_NO_SCAN = 1024; // pieces long enough to be worth their cost
std::size_t piece_for_room(const std::uint8_t* p, std::size_t most, std::size_t room) {
    if (most <= room || room >= ROOM_WORTH_NO_SCAN) return std::min(most, room);
    std::size_t w = 0, escapes = 0;
#if defined(__SSE2__)
    const __m128i esc = _mm_set1_epi8(static_cast<char>(ESC));
    for (; most - w >= 16; w += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w));
        const __m128i ones = _mm_and_si128(_mm_cmpeq_epi8(v, esc), _mm_set1_epi8(1));
        const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128()); // no popcnt needed
        const auto n =
            static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        if (w + 16 > room + 3 * (escapes + n)) break;
        escapes += n;
    }
#endif
    for (; w < most; ++w) {
        const std::size_t e = escapes + (p[w] == ESC);
        if (w + 1 > room + 3 * e) break;
        escapes = e;
    }
    return w;
}

// The units of the take bytes at p through the scratch; gives where it
// stopped and moves s past their output, which is never longer than take.
const std::uint8_t* convert_piece(Isa isa, const std::uint8_t* p, std::size_t take,
                                  ShiftState& state, std::uint8_t*& s) {
    const std::uint8_t* const piece_end = p + take;
    // A kernel that takes units of every kind leaves the last few to a
    // unit at a time, which costs less there than the copy.
    if (detail::with_table<CNStoBig5Table>(isa, [](auto t) { return TakesAllUnits<decltype(t)>; }))
        return convert_units(isa, p, piece_end, piece_end, state, s);
    p = convert_units(isa, p, piece_end - std::min(take, TAIL), piece_end, state, s);
    if (const auto left = static_cast<std::size_t>(piece_end - p); left > 0 && left <= TAIL) {
        std::uint8_t tail[TAIL + PAD];
        std::memcpy(tail, p, left);
        std::memset(tail + left, ESC, PAD);
        p += convert_units(isa, tail, tail + left, tail + left + PAD, state, s) - tail;
    }
    return p;
}

// The units of as much of [p, end) as the room and the scratch hold, through
// the scratch, then copied to o: as much input as gives no more than the
// room where every escape is a designator, else no more than the room.
const std::uint8_t* convert_through_scratch(Isa isa, const std::uint8_t* p, const std::uint8_t* end,
                                            ShiftState& state, std::uint8_t*& o,
                                            const std::uint8_t* out_end) {
    std::uint8_t scratch[SCRATCH + PAD];
    std::uint8_t* s = scratch;
    const auto room = static_cast<std::size_t>(out_end - o);
    const std::size_t most = std::min(static_cast<std::size_t>(end - p), SCRATCH);
    const ShiftState before = state;
    const std::uint8_t* q = convert_piece(isa, p, piece_for_room(p, most, room), state, s);
    if (static_cast<std::size_t>(s - scratch) > room) { // escapes of another kind: again, surely
        state = before;
        s = scratch;
        q = convert_piece(isa, p, std::min(most, room), state, s);
    }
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

template <> Result CNStoBig5Converter::convert_rest(detail::Call& c) noexcept {
    CNStoBig5Pending& held = pending_;
    while (c.p < c.end) {
        if (!overflow_.empty()) return end_call(c, Status::output_full);
        if (isa_ != Isa::byte_loop && held.escape == held.NO_ESCAPE && held.row < 0 &&
            c.o < c.out_end) {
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
