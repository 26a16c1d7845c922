// SPDX-License-Identifier: BSD-2-Clause
#include "big5tocns_stream.h"
#include "big5tocns.h"
#include "big5tocns_kernels.h"
#include "scan.h"

#include <algorithm>
#include <cstring>

namespace big5cns {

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

// Output of the kernels and the loops around them is at most 4 bytes an
// input byte (ESC ( B before each ASCII byte), and a block begun near the
// end stores at most 104 bytes more.
constexpr std::size_t WORST = 4;
constexpr std::size_t SLACK = 128;

constexpr std::size_t CODES_BYTES = 32; // 16 Big5 codes, one AVX2 step

// The leading codes of the next 16 by the AVX2 kernel; gives how many.
// Codes all of one plane, as in most text, are copied together after one
// designator at most; otherwise each code gets its designator as needed.
// Stores up to 104 bytes at o.
inline __attribute__((always_inline)) std::size_t
put_codes_avx2(const std::uint8_t* p, ShiftState& output_state, std::uint8_t*& o) {
    std::uint8_t row_column[CODES_BYTES];
    std::uint32_t planes;
    const std::size_t n = big5_to_cns_avx2(p, row_column, &planes);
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
// designators; gives how many, 0 where it takes nothing. block: 64 bytes
// of any kind of text from a unit start; gives the bytes taken, 0 where it
// takes nothing. The byte loop's table has no bulk loop at all.
template <Isa I> struct Big5toCNSTable {
    static constexpr Isa ISA = I;
    static constexpr bool has_bulk = I != Isa::byte_loop, has_codes = false, has_blocks = false;
};

template <> struct Big5toCNSTable<Isa::avx2> {
    static constexpr Isa ISA = Isa::avx2;
    static constexpr bool has_bulk = true, has_codes = true, has_blocks = false;
    static std::size_t codes(const std::uint8_t* p, ShiftState& state, std::uint8_t*& o) {
        return put_codes_avx2(p, state, o);
    }
};

// The AVX2 codes where the blocks leave pairs, and the 64-byte blocks.
template <> struct Big5toCNSTable<Isa::avx512> : Big5toCNSTable<Isa::avx2> {
    static constexpr Isa ISA = Isa::avx512;
    static constexpr bool has_blocks = true;
    static std::size_t block(const std::uint8_t* p, ShiftState& state, std::uint8_t*& o) {
        return big5_to_cns_avx512(p, state, o);
    }
};

namespace {

// The whole characters of [p, end), with the kernels of K, straight to o,
// which has room for WORST bytes an input byte and SLACK more. Stops
// before a lead byte that is the last byte; gives where it stopped. The
// byte loop defines the behaviour; this must give the same bytes.
template <class K>
const std::uint8_t* convert_units(const std::uint8_t* p, const std::uint8_t* const end,
                                  ShiftState& output_state, std::uint8_t*& out) {
    if constexpr (!K::has_bulk) return p;
    ShiftState state = output_state; // locals stay in registers
    std::uint8_t* o = out;
    std::size_t units_before_block = 0; // to go before a block is tried again
    while (p < end) {
        if constexpr (K::has_blocks) {
            if (end - p >= 64) {
                if (units_before_block == 0) {
                    if (const std::size_t n = K::block(p, state, o)) {
                        p += n;
                        continue;
                    }
                    // A pair outside the code space: not again at every unit.
                    units_before_block = 16;
                }
                --units_before_block;
            }
        }
        if (*p < 0x80) {
            o = shift_to(SHIFT_ASCII, state, o);
            p = copy_to_high_bit(p, end, o);
        } else if (end - p >= 2) {
            if constexpr (K::has_codes) {
                if (end - p >= 32) {
                    if (std::size_t n = K::codes(p, state, o)) {
                        p += 2 * n;
                        continue;
                    }
                }
            }
            CNSCode cns = Big5toCNS(p[0], p[1]);
            o = put_cns(cns.data(), state, o);
            p += 2;
        } else {
            break; // the trail is not here yet
        }
    }
    out = o;
    output_state = state;
    return p;
}

// The whole units of [p, end) with the table of isa.
const std::uint8_t* convert_units(Isa isa, const std::uint8_t* p, const std::uint8_t* end,
                                  ShiftState& state, std::uint8_t*& out) {
    return detail::with_table<Big5toCNSTable>(
        isa, [&](auto table) { return convert_units<decltype(table)>(p, end, state, out); });
}

} // namespace

template <> Isa Big5toCNSConverter::table() const noexcept {
    return detail::with_table<Big5toCNSTable>(isa_,
                                              [](auto table) { return decltype(table)::ISA; });
}

namespace {

// A pair of the byte loop: its designator, if the state changes, and its
// row and column, as far as they fit; the rest waits in overflow.
void put_pair(std::uint8_t lead, std::uint8_t trail, ShiftState& state, detail::Overflow& overflow,
              detail::Call& c) noexcept {
    const std::uint8_t big5[2] = {lead, trail};
    std::uint8_t cns[3];
    Big5toCNS(cns, big5);
    std::uint8_t unit[DESIGNATOR_ROOM + 2];
    overflow.put(unit, static_cast<std::size_t>(put_cns(cns, state, unit) - unit), c.o, c.out_end);
}

} // namespace

template <> Result Big5toCNSConverter::convert_rest(detail::Call& c) noexcept {
    Big5toCNSPending& held = pending_;
    if (held.lead >= 0 && c.p < c.end) {
        put_pair(static_cast<std::uint8_t>(held.lead), *c.p++, state_, overflow_, c);
        held.lead = -1;
    }
    while (c.p < c.end) {
        if (!overflow_.empty()) return end_call(c, Status::output_full);
        const std::size_t room = static_cast<std::size_t>(c.out_end - c.o);
        if (room > SLACK + 2 * WORST) {
            const std::size_t take = std::min<std::size_t>(c.end - c.p, (room - SLACK) / WORST);
            c.p = convert_units(isa_, c.p, c.p + take, state_, c.o);
            if (c.p == c.end) break;
        }
        // The byte loop, a unit at a time.
        const std::uint8_t b = *c.p++;
        if (b < 0x80) {
            std::uint8_t unit[DESIGNATOR_ROOM + 1];
            std::uint8_t* u = shift_to(SHIFT_ASCII, state_, unit);
            *u++ = b;
            overflow_.put(unit, static_cast<std::size_t>(u - unit), c.o, c.out_end);
        } else if (c.p < c.end) {
            put_pair(b, *c.p++, state_, overflow_, c);
        } else {
            held.lead = b;
            held.lead_at = offset(c, c.p - 1);
        }
    }
    return end_convert(c);
}

template <> Result Big5toCNSConverter::finish_rest(detail::Call& c) noexcept {
    Big5toCNSPending& held = pending_;
    if (!held.closed) {
        held.closed = 1;
        std::uint8_t unit[DESIGNATOR_ROOM];
        overflow_.put(unit, static_cast<std::size_t>(shift_to(SHIFT_ASCII, state_, unit) - unit),
                      c.o, c.out_end);
        if (!overflow_.empty()) return end_call(c, Status::output_full);
    }
    if (held.lead >= 0) {
        held.lead = -1;
        fault_ = Fault{FaultKind::incomplete_hanzi, held.lead_at};
        return end_call(c, Status::fault);
    }
    return end_call(c, Status::ok);
}

} // namespace big5cns
