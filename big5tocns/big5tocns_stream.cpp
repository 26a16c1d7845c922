// SPDX-License-Identifier: BSD-2-Clause
#include "big5tocns_stream.h"
#include "big5tocns.h"
#include "big5tocns_kernels.h"
#include "scan.h"

#include <algorithm>
#include <cstring>

namespace big5cns {

using detail::Result;
using detail::Status;

namespace {

// Room shift_to needs at its cursor: it always stores four bytes.
constexpr std::size_t DESIGNATOR_ROOM = 4;

// Writes the designator of state at o unless output_state is state already,
// then makes it so; gives the cursor after what it kept. Branch-free, since
// random text changes plane at every other character: the designator is
// always stored, and the cursor moves past it only on a change.
std::uint8_t* shift_to(ShiftState state, ShiftState& output_state, std::uint8_t* o) {
    const Designator& d = DESIGNATORS[state];
    std::memcpy(o, d.bytes, DESIGNATOR_ROOM);
    std::size_t kept = d.size & (0 - static_cast<std::size_t>(state != output_state)); // no branch
    output_state = state;
    return o + kept;
}

std::uint8_t* put_cns(const std::uint8_t cns[3], ShiftState& output_state, std::uint8_t* o) {
    o = shift_to(shift_of_plane(cns[0]), output_state, o);
    o[0] = cns[1];
    o[1] = cns[2];
    return o + 2;
}

constexpr std::size_t CODES_BYTES = 32; // 16 Big5 codes, one AVX2 step

// How many of the first n codes (bit k of plane2 set for plane 2) give no
// more than room after output_state: each two bytes, and four more for
// its designator where the plane changes. At the end of a room only.
std::size_t codes_that_fit(std::size_t n, std::uint32_t plane2, ShiftState output_state,
                           std::size_t room) {
    const std::uint32_t before = output_state == SHIFT_PLANE2;
    std::uint32_t changes = plane2 ^ (plane2 << 1 | before);
    if (output_state == SHIFT_ASCII) changes |= 1;
    std::size_t k = 0;
    for (std::size_t gives = 0; k < n; ++k) {
        gives += 2 + DESIGNATOR_ROOM * (changes >> k & 1);
        if (gives > room) break;
    }
    return k;
}

// What a step of the loop below may take, give and store: the input bytes
// it may read from its cursor, the output bytes it may give, how far from
// the output cursor it may store, and how far past what it gives.
struct Reach {
    std::size_t reads, gives, stores, past;
};

// put_cns and shift_to: a designator is always stored whole, kept or not.
constexpr Reach PAIR_REACH{2, DESIGNATOR_ROOM + 2, DESIGNATOR_ROOM + 2, DESIGNATOR_ROOM - 2};
constexpr Reach DESIGNATOR_REACH{0, DESIGNATOR_ROOM, DESIGNATOR_ROOM, DESIGNATOR_ROOM};
// put_codes_avx2: 16 codes, each after a designator at most; four groups
// of four stored as put_designated_avx2 says, or one designator and the
// 32 bytes of row and column. Past what it gives, it stores no more than
// 32 bytes.
constexpr Reach CODES_REACH{BIG5_CODES_AVX2_READS, 16 * (DESIGNATOR_ROOM + 2), 8 + 24 * 4,
                            DESIGNATED_AVX2_STORES_PAST_GROUP};
// The blocks of 32 (AVX2) and 64 bytes (AVX-512); BLOCK_REACH, the
// larger, bounds both below.
constexpr Reach BLOCK_AVX2_REACH{BIG5_BLOCK_AVX2_READS, BIG5_BLOCK_AVX2_GIVES,
                                 BIG5_BLOCK_AVX2_GIVES + BIG5_BLOCK_AVX2_STORES_PAST,
                                 BIG5_BLOCK_AVX2_STORES_PAST};
constexpr Reach BLOCK_REACH{BIG5_BLOCK_AVX512_READS, BIG5_BLOCK_AVX512_GIVES,
                            BIG5_BLOCK_AVX512_GIVES + BIG5_BLOCK_AVX512_STORES_PAST,
                            BIG5_BLOCK_AVX512_STORES_PAST};
static_assert(BLOCK_AVX2_REACH.reads <= BLOCK_REACH.reads &&
              BLOCK_AVX2_REACH.past <= BLOCK_REACH.past &&
              BLOCK_AVX2_REACH.stores - BLOCK_AVX2_REACH.gives <=
                  BLOCK_REACH.stores - BLOCK_REACH.gives);
static_assert(CODES_BYTES == BIG5_CODES_AVX2_READS);
static_assert(CODES_REACH.stores >= DESIGNATOR_ROOM + CODES_BYTES,
              "one designator, then all 32 bytes");

// stretch_units: at most WORST bytes an input byte (ESC ( B before an
// ASCII byte), and SLACK more: the pair that ends past the stretch, and
// what the kernels store past their output. In place, input past the
// stretch of STRETCH_LEFT bytes gives output over those stores.
constexpr std::size_t WORST = 4;
constexpr std::size_t SLACK = 128;
constexpr std::size_t STRETCH_LEFT = BLOCK_REACH.reads + BLOCK_REACH.past + 1;
constexpr std::size_t STRETCH_LEAST = 64; // a stretch shorter is not worth its checks
static_assert(SLACK >= PAIR_REACH.stores + BLOCK_REACH.past &&
              SLACK >= PAIR_REACH.stores + CODES_REACH.stores - CODES_REACH.gives &&
              STRETCH_LEFT > CODES_REACH.reads + CODES_REACH.past);

// The spare bytes of the scratch output past the room it stands for: the
// most that any step stores past the most it gives.
constexpr std::size_t SCRATCH_SPARE = 64;
// A room of up to 1 KiB goes through the scratch whole, its end cut once
// (see convert_rest). A larger one, as the few KiB that mail and news
// readers give, goes in place but for its last bytes: a second call of
// the kernels costs less than a copy of the whole.
constexpr std::size_t SCRATCH = 1024;
static_assert(CODES_REACH.stores - CODES_REACH.gives <= SCRATCH_SPARE &&
              BLOCK_REACH.stores - BLOCK_REACH.gives <= SCRATCH_SPARE &&
              PAIR_REACH.stores - PAIR_REACH.gives <= SCRATCH_SPARE &&
              DESIGNATOR_REACH.stores - DESIGNATOR_REACH.gives <= SCRATCH_SPARE);
static_assert(SCRATCH >= BLOCK_REACH.gives, "every step fits an empty scratch");

// Where the steps of a call may write. In the caller's output (in_place),
// a step stores only into bytes that the call is sure to give: within the
// room, and within what the input left is sure to give, since every byte
// of Big5 gives at least one but a lead byte at the end (which waits), and
// the call either takes all its input or fills its room. Into a scratch
// output, a step gives no more than the room and stores past it into the
// scratch's spare bytes.
struct Bounds {
    const std::uint8_t* out_end;
    bool in_place;

    // Whether a step of this reach fits at p and o.
    bool fit(const Reach& r, const std::uint8_t* p, const std::uint8_t* end,
             const std::uint8_t* o) const noexcept {
        const auto room = static_cast<std::size_t>(out_end - o);
        const auto left = static_cast<std::size_t>(end - p);
        if (left < r.reads) return false;
        return in_place ? r.stores <= room && r.reads + r.past < left : r.gives <= room;
    }

    // How much input from p may go to stretch_units: output at most WORST
    // bytes an input byte, and SLACK more for a unit that ends past the
    // stretch and for stores past the output, within the room; and in
    // place, input enough left after it for what those stores need.
    std::size_t stretch(const std::uint8_t* p, const std::uint8_t* end,
                        const std::uint8_t* o) const noexcept {
        const auto room = static_cast<std::size_t>(out_end - o);
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t kept = in_place ? STRETCH_LEFT : 0;
        if (room <= SLACK || left <= kept) return 0;
        return std::min(left - kept, (room - SLACK) / WORST);
    }

    // The most that the AVX2 codes at p may give at o; 0 where they may
    // not run.
    std::size_t codes_room(const std::uint8_t* p, const std::uint8_t* end,
                           const std::uint8_t* o) const noexcept {
        const auto room = static_cast<std::size_t>(out_end - o);
        const auto left = static_cast<std::size_t>(end - p);
        if (!in_place) return left < CODES_REACH.reads ? 0 : room;
        if (left <= CODES_REACH.reads + CODES_REACH.past || room <= CODES_REACH.past) return 0;
        return room - CODES_REACH.past;
    }

    // Where blocks that check their own output may read to and give to,
    // from p and o: the whole input and room into a scratch; in place,
    // stores past what they give stay in the room, over bytes that the
    // input left is sure to give.
    void blocks(const Reach& r, const std::uint8_t* p, const std::uint8_t* end,
                const std::uint8_t* o, const std::uint8_t*& stop,
                const std::uint8_t*& out_stop) const noexcept {
        if (!in_place) {
            stop = end, out_stop = out_end;
            return;
        }
        const auto room = static_cast<std::size_t>(out_end - o);
        const auto left = static_cast<std::size_t>(end - p);
        stop = left > r.past + 1 ? end - (r.past + 1) : p;
        out_stop = room > r.past ? out_end - r.past : o;
    }

    // How far an ASCII run at p may be copied to o: copy_to_high_bit stores
    // no further than its output can go.
    std::size_t run(const std::uint8_t* p, const std::uint8_t* end,
                    const std::uint8_t* o) const noexcept {
        const auto room = static_cast<std::size_t>(out_end - o);
        const auto left = static_cast<std::size_t>(end - p);
        return in_place ? std::min(room, left - 1) : std::min(room, left);
    }
};

// The leading codes of the next 16 by the AVX2 kernel; gives how many.
// Codes all of one plane, as in most text, are copied together after one
// designator at most; otherwise each code gets its designator as needed.
// Gives no more than room, fewer codes where all would not fit. Reaches as
// CODES_REACH says.
inline __attribute__((always_inline)) std::size_t put_codes_avx2(const std::uint8_t* p,
                                                                 ShiftState& output_state,
                                                                 std::uint8_t*& o,
                                                                 std::size_t room) {
    std::uint8_t row_column[CODES_BYTES];
    std::uint32_t planes;
    std::size_t n = big5_to_cns_avx2(p, row_column, &planes);
    if (room < CODES_REACH.gives) n = codes_that_fit(n, planes, output_state, room);
    const std::uint32_t taken = (1u << n) - 1;
    const std::uint32_t plane2 = planes & taken; // not reloaded after each store through o
    if (n > 0 && (plane2 == 0 || plane2 == taken)) {
        o = shift_to(plane2 ? SHIFT_PLANE2 : SHIFT_PLANE1, output_state, o);
        std::memcpy(o, row_column, CODES_BYTES);
        o += 2 * n;
        return n;
    }
    // Four at a time, then one at a time.
    const std::size_t groups = n / 4;
    if (groups > 0) {
        const std::uint32_t before =
            output_state == SHIFT_ASCII ? ~plane2 & 1 : output_state == SHIFT_PLANE2;
        o = put_designated_avx2(row_column, plane2, groups, before, o);
        output_state =
            state_from_number(1 + static_cast<std::int32_t>(plane2 >> (4 * groups - 1) & 1));
    }
    for (std::size_t k = 4 * groups; k < n; ++k) {
        o = shift_to(state_from_number(1 + static_cast<std::int32_t>((plane2 >> k) & 1)),
                     output_state, o);
        std::memcpy(o, row_column + 2 * k, 2); // one load and store a code
        o += 2;
    }
    return n;
}

} // namespace

// Out of the anonymous namespace: where a build has no x86 kernels, the
// tables of AVX2 and AVX-512 stand unused, and are meant to.
// A table of kernels for each path, which the stream picks once, when it
// is made (see convert_units below); the byte loop takes every unit a
// kernel leaves. codes: the leading Big5 codes of 32 bytes, with their
// designators, giving no more than room; gives how many, 0 where it takes
// nothing. blocks: from a unit start, blocks of 32 bytes of any kind of
// text up to stop (AVX2), or one of 64 (AVX-512); gives the bytes taken, 0
// where it takes nothing. The byte loop's table has no bulk loop at all.
template <Isa I> struct Big5toCNSTable {
    static constexpr Isa ISA = I;
    static constexpr bool has_bulk = I != Isa::byte_loop, has_codes = false, has_blocks = false;
};

template <> struct Big5toCNSTable<Isa::avx2> {
    static constexpr Isa ISA = Isa::avx2;
    static constexpr bool has_bulk = true, has_codes = true, has_blocks = true;
    static constexpr bool exact_blocks = true; // they check their own output
    [[maybe_unused]] static constexpr Reach block_reach = BLOCK_AVX2_REACH;
    static std::size_t blocks(const std::uint8_t* p, const std::uint8_t* stop, ShiftState& state,
                              std::uint8_t*& o, const std::uint8_t* out_stop) {
        return big5_to_cns_blocks_avx2(p, stop, state, o, out_stop);
    }
    static const std::uint8_t* ascii(const std::uint8_t* p, const std::uint8_t* end,
                                     std::uint8_t*& o) {
        return copy_ascii_avx2(p, end, o);
    }
    static void copy(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
        copy_out_avx2(d, s, n);
    }
    static std::size_t codes(const std::uint8_t* p, ShiftState& state, std::uint8_t*& o,
                             std::size_t room) {
        // Fewer than four codes, as between the words of mixed text, cost
        // the kernel's lookups more than the byte loop takes for them.
        if ((p[2] & p[4] & p[6]) < 0x80) return 0;
        return put_codes_avx2(p, state, o, room);
    }
};

// The AVX2 codes where the blocks leave pairs, and blocks of 64 bytes.
template <> struct Big5toCNSTable<Isa::avx512> : Big5toCNSTable<Isa::avx2> {
    static constexpr Isa ISA = Isa::avx512;
    static constexpr bool exact_blocks = false;
    [[maybe_unused]] static constexpr Reach block_reach = BLOCK_REACH;
    static std::size_t blocks(const std::uint8_t* p, const std::uint8_t*, ShiftState& state,
                              std::uint8_t*& o, const std::uint8_t*) {
        return big5_to_cns_avx512(p, state, o); // one block: its calls cost little beside it
    }
};

namespace {

// An ASCII run of [p, end) copied to o, with the AVX2 copy where K has it;
// stores as copy_to_high_bit does.
template <class K>
const std::uint8_t* copy_ascii(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t*& o) {
    if constexpr (requires { K::ascii(p, end, o); }) return K::ascii(p, end, o);
    return copy_to_high_bit(p, end, o);
}

// Whether the blocks of K check their own output.
template <class K> constexpr bool exact_blocks() {
    if constexpr (K::has_blocks) return K::exact_blocks;
    return false;
}

// Blocks from p, unless one failed within the last units; gives the bytes
// taken, 0 where the units go on one at a time.
template <class K>
inline std::size_t take_block(const std::uint8_t* p, const std::uint8_t* stop, ShiftState& state,
                              std::uint8_t*& o, const std::uint8_t* out_stop,
                              std::size_t& units_before_block) {
    if (units_before_block == 0) {
        if (const std::size_t n = K::blocks(p, stop, state, o, out_stop)) return n;
        // A pair outside the code space, or no room: not again at every unit.
        units_before_block = 16;
    }
    --units_before_block;
    return 0;
}

// The whole characters of [p, stop), with the kernels of K, straight to o,
// which has room for WORST bytes an input byte and SLACK more, and where
// input past stop is readable and certain to give more (Bounds::stretch).
// Stops before a lead byte that is the last byte, and with the codes,
// before the last pairs that the codes cannot take: the next stretch or
// step takes them with the codes. Gives where it stopped.
template <class K>
const std::uint8_t* stretch_units(const std::uint8_t* p, const std::uint8_t* const stop,
                                  ShiftState& state, std::uint8_t*& o, const std::uint8_t* out_stop,
                                  std::size_t& units_before_block) {
    while (p < stop) {
        if constexpr (K::has_blocks) {
            if (static_cast<std::size_t>(stop - p) >= K::block_reach.reads) {
                if (const std::size_t n =
                        take_block<K>(p, stop, state, o, out_stop, units_before_block)) {
                    p += n;
                    continue;
                }
            }
        }
        if (*p < 0x80) {
            o = shift_to(SHIFT_ASCII, state, o);
            p = copy_to_high_bit(p, stop, o);
        } else if (stop - p >= 2) {
            if constexpr (K::has_codes) {
                if (stop - p < 32) break; // for the codes of the next stretch, not pairs
                if (std::size_t n = K::codes(p, state, o, CODES_REACH.gives)) {
                    p += 2 * n;
                    continue;
                }
            }
            CNSCode cns = Big5toCNS(p[0], p[1]);
            o = put_cns(cns.data(), state, o);
            p += 2;
        } else {
            break; // the trail is past stop
        }
    }
    return p;
}

// The whole characters of [p, end), with the kernels of K, to o: long
// stretches unchecked, then each step as bounds lets it. Stops before a
// lead byte that is the last byte, and where no step fits; gives where it
// stopped. The byte loop defines the behaviour; this must give the same
// bytes.
template <class K>
inline __attribute__((always_inline)) const std::uint8_t*
convert_units(const std::uint8_t* p, const std::uint8_t* const end, ShiftState& output_state,
              std::uint8_t*& out, Bounds bounds) {
    if constexpr (!K::has_bulk) return p;
    ShiftState state = output_state; // locals stay in registers
    std::uint8_t* o = out;
    std::size_t units_before_block = 0; // to go before a block is tried again
    // Room and input only shrink, and so does each stretch: once one is too
    // short, the rest goes step by step. Blocks that check their own output
    // need no stretch: each would cut their run short at a quarter of the
    // room, and end it with a block of the last bytes.
    if constexpr (!exact_blocks<K>()) {
        for (std::size_t n; p < end && (n = bounds.stretch(p, end, o)) >= STRETCH_LEAST;)
            p = stretch_units<K>(p, p + n, state, o, bounds.out_end, units_before_block);
    }
    while (p < end) {
        if constexpr (K::has_blocks) {
            // Blocks that check their output run as far as the room lets
            // them; the others one at a time where the most they give fits.
            const std::uint8_t* stop = p + K::block_reach.reads;
            const std::uint8_t* out_stop = bounds.out_end;
            bool fits;
            if constexpr (K::exact_blocks) {
                bounds.blocks(K::block_reach, p, end, o, stop, out_stop);
                // In place, the last bytes of the input go through a
                // scratch, where the blocks take them too.
                if (bounds.in_place && stop <= p) break;
                fits = true;
            } else {
                fits = bounds.fit(K::block_reach, p, end, o);
            }
            if (fits) {
                const std::size_t n =
                    take_block<K>(p, stop, state, o, out_stop, units_before_block);
                p += n;
                if constexpr (K::exact_blocks) {
                    // The room is full but for what the blocks may store
                    // past it: the rest goes through a scratch, if in place,
                    // but for ASCII in ASCII, which is copied as it stands.
                    if (out_stop - o < static_cast<std::ptrdiff_t>(BIG5_UNIT_MOST)) {
                        if (p == end || *p >= 0x80 || state != SHIFT_ASCII) break;
                    } else if (n) {
                        continue;
                    }
                } else if (n) {
                    continue;
                }
            }
        }
        if (*p < 0x80) {
            if (!bounds.fit(DESIGNATOR_REACH, p, end, o)) break;
            o = shift_to(SHIFT_ASCII, state, o);
            p = copy_to_high_bit(p, p + bounds.run(p, end, o), o);
        } else {
            if constexpr (K::has_codes) {
                if (const std::size_t room = bounds.codes_room(p, end, o)) {
                    if (std::size_t n = K::codes(p, state, o, room)) {
                        p += 2 * n;
                        continue;
                    }
                } else if (bounds.in_place &&
                           static_cast<std::size_t>(end - p) >= CODES_REACH.reads) {
                    break; // the codes still run into a scratch, faster than pairs here
                }
            }
            if (!bounds.fit(PAIR_REACH, p, end, o)) break; // no room here, or no trail yet
            CNSCode cns = Big5toCNS(p[0], p[1]);
            o = put_cns(cns.data(), state, o);
            p += 2;
        }
    }
    out = o;
    output_state = state;
    return p;
}

// The whole units of [p, end) with the table of isa, in place. Out of
// line, as the choice of table and its setup are not paid for ASCII in
// ASCII.
__attribute__((noinline)) const std::uint8_t* convert_units(Isa isa, const std::uint8_t* p,
                                                            const std::uint8_t* end,
                                                            ShiftState& state, std::uint8_t*& out,
                                                            Bounds bounds) {
    return detail::with_table<Big5toCNSTable>(isa, [&](auto table) {
        return convert_units<decltype(table)>(p, end, state, out, bounds);
    });
}

// Where a room ends within the scratch, a unit may run past it by this
// much: what passes the room is held back, as the byte loop would hold it.
constexpr std::size_t SCRATCH_PAST = DESIGNATOR_ROOM + 2;
static_assert(SCRATCH_PAST <= detail::Overflow::MOST,
              "what passes the room fits what a stream holds back");

// The n bytes of a scratch at s to d, with the copy of K where it has one.
template <class K> void copy_out(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    if constexpr (requires { K::copy(d, s, n); })
        K::copy(d, s, n);
    else
        std::memcpy(d, s, n);
}

// The units that fit of [p, end) through a scratch output, then copied to
// o: a room that the scratch holds, or the last bytes of a room or of an
// input, where no step fits in place. Where the room ends within the
// scratch, units may pass its end by up to SCRATCH_PAST bytes; those go
// to overflow.
template <class K>
__attribute__((noinline)) const std::uint8_t*
units_through_scratch(const std::uint8_t* p, const std::uint8_t* end, ShiftState& state,
                      std::uint8_t*& o, const std::uint8_t* out_end, detail::Overflow& overflow) {
    std::uint8_t scratch[SCRATCH + SCRATCH_PAST + SCRATCH_SPARE];
    std::uint8_t* s = scratch;
    const auto left = static_cast<std::size_t>(out_end - o);
    const std::size_t room = std::min<std::size_t>(left, SCRATCH);
    const std::size_t past = left <= SCRATCH ? SCRATCH_PAST : 0;
    p = convert_units<K>(p, end, state, s, Bounds{scratch + room + past, false});
    const std::uint8_t* const fit = std::min(s, scratch + room);
    if (fit != scratch) { // o may be null, with no room
        copy_out<K>(o, scratch, static_cast<std::size_t>(fit - scratch));
        o += fit - scratch;
    }
    if (s != fit) overflow.put(fit, static_cast<std::size_t>(s - fit), o, o);
    return p;
}

// The same with the table of isa: one call, as a small room pays for it
// at every call.
inline __attribute__((always_inline)) const std::uint8_t*
convert_through_scratch(Isa isa, const std::uint8_t* p, const std::uint8_t* end, ShiftState& state,
                        std::uint8_t*& o, const std::uint8_t* out_end, detail::Overflow& overflow) {
    return detail::with_table<Big5toCNSTable>(isa, [&](auto table) {
        return units_through_scratch<decltype(table)>(p, end, state, o, out_end, overflow);
    });
}

} // namespace

namespace {

// A pair of the byte loop: its designator, if the state changes, and its
// row and column, as far as they fit; the rest waits in overflow.
void put_pair(std::uint8_t lead, std::uint8_t trail, ShiftState& state, detail::Overflow& overflow,
              detail::Call& c) noexcept {
    const std::uint8_t big5[2] = {lead, trail};
    std::uint8_t cns[3];
    Big5toCNS(cns, big5);
    std::uint8_t unit[detail::Overflow::MOST];
    overflow.put(unit, static_cast<std::size_t>(put_cns(cns, state, unit) - unit), c.o, c.out_end);
}

} // namespace

template <> Isa Big5toCNSConverter::table() const noexcept {
    return detail::with_table<Big5toCNSTable>(isa_,
                                              [](auto table) { return decltype(table)::ISA; });
}

template <> Result Big5toCNSConverter::convert_rest(detail::Call& c) noexcept {
    Big5toCNSPending& held = pending_;
    if (held.lead >= 0 && c.p < c.end) {
        put_pair(static_cast<std::uint8_t>(held.lead), *c.p++, state_, overflow_, c);
        held.lead = -1;
    }
    while (c.p < c.end) {
        if (!overflow_.empty()) return end_call(c, Status::output_full);
        // With no room, as at every other call of a loop that fills its
        // buffer to the end, nothing is taken: the kernels' setup is not
        // paid for a unit held back. But a lead byte alone at the end
        // gives nothing yet, and waits, as the call is ok.
        if (c.o == c.out_end &&
            held.gives_output(c.p, static_cast<std::size_t>(c.end - c.p), state_))
            return end_call(c, Status::output_full);
        if (isa_ != Isa::byte_loop) {
            // A room larger than the scratch is converted in place; one
            // that it holds goes through it whole, as in place its last
            // bytes would go through one all the same: but for ASCII in
            // ASCII, below.
            const auto room = static_cast<std::size_t>(c.out_end - c.o);
            if (room > SCRATCH) {
                c.p = convert_units(isa_, c.p, c.end, state_, c.o, Bounds{c.out_end, true});
            } else if (state_ == SHIFT_ASCII && *c.p < 0x80) {
                // ASCII in ASCII gives itself: straight to the room, not
                // through the scratch and a copy of it, which at a few
                // hundred bytes a call cost more than the text.
                // Stores past the copy stay over bytes sure to be given,
                // but for a lead byte at the end, which waits.
                const auto left = static_cast<std::size_t>(c.end - c.p) - (c.end[-1] >= 0x80);
                const std::uint8_t* const stop = c.p + std::min(room, left);
                c.p = detail::with_table<Big5toCNSTable>(
                    isa_, [&](auto table) { return copy_ascii<decltype(table)>(c.p, stop, c.o); });
                if (c.o == c.out_end) continue;
            }
            if (c.p == c.end) break;
            const std::uint8_t* const stopped = c.p;
            c.p = convert_through_scratch(isa_, c.p, c.end, state_, c.o, c.out_end, overflow_);
            if (c.p == c.end) break;
            if (!overflow_.empty()) return end_call(c, Status::output_full);
            // More may fit in place where the scratch was full; else the
            // scratch stopped for the room, and the next unit is the byte
            // loop's.
            if (c.p != stopped && static_cast<std::size_t>(c.out_end - c.o) > SCRATCH) continue;
        }
        // The byte loop, a unit at a time.
        const std::uint8_t b = *c.p++;
        if (b < 0x80) {
            std::uint8_t unit[detail::Overflow::MOST];
            std::uint8_t* u = shift_to(SHIFT_ASCII, state_, unit);
            *u++ = b;
            overflow_.put(unit, static_cast<std::size_t>(u - unit), c.o, c.out_end);
        } else if (c.p < c.end) {
            put_pair(b, *c.p++, state_, overflow_, c);
        } else {
            held.lead = b;
            held.lead_at = position_of(c, c.p - 1);
        }
    }
    return end_convert(c);
}

template <> Result Big5toCNSConverter::finish_rest(detail::Call& c) noexcept {
    Big5toCNSPending& held = pending_;
    if (!held.closed) {
        held.closed = 1;
        std::uint8_t unit[detail::Overflow::MOST];
        overflow_.put(unit, static_cast<std::size_t>(shift_to(SHIFT_ASCII, state_, unit) - unit),
                      c.o, c.out_end);
        if (!overflow_.empty()) return end_call(c, Status::output_full);
    }
    return end_finish(c, held.drop_unfinished());
}

} // namespace big5cns
