// SPDX-License-Identifier: BSD-2-Clause
// 64 bytes of Big5 text at a time with AVX-512, ASCII and hanzi mixed as
// they come; the same bytes as the byte loop.
#include "big5tocns_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "vector512.h"

#include <cstdlib>
#include <cstring>

BIG5CNS_AVX512_CODE_BEGIN

namespace big5cns {

namespace {

using namespace avx512;

// The Big5 indexes whose codes lie in plane 2, as intervals, from the rows:
// the blocks find each code's plane from its index alone, so that laying
// out the designators need not wait for the offsets.
struct Interval {
    std::int16_t first, last;
};

struct Plane2 {
    Interval interval[4];
    int count;
};

constexpr Plane2 make_plane2() {
    Plane2 x{};
    bool inside = false;
    for (std::int32_t i = 0; i <= BIG5_INDEX_LAST + 1; ++i) {
        const bool plane2_here =
            i <= BIG5_INDEX_LAST && big5_index_to_cns_index(i) >= CNS_PER_PLANE;
        if (plane2_here && !inside) {
            if (x.count == 4) std::abort(); // fails the build: more crossings than the blocks test
            x.interval[x.count].first = static_cast<std::int16_t>(i);
        }
        if (!plane2_here && inside) x.interval[x.count++].last = static_cast<std::int16_t>(i - 1);
        inside = plane2_here;
    }
    return x;
}

constexpr Plane2 PLANE2_INTERVALS = make_plane2();

constexpr OffsetPermutes BIG5_TO_CNS_PERMUTES = offset_permutes(BIG5_TO_CNS_ROWS, BIG5_INDEX_LAST);
static_assert(same_offsets(BIG5_TO_CNS_PERMUTES, BIG5_TO_CNS_TABLE, BIG5_INDEX_LAST));
static_assert(BIG5_TO_CNS_PERMUTES.rounds == 3); // breakpoints in a bucket at most

// C773 to C7E8, C940 to C949, and from C94B on.
static_assert(PLANE2_INTERVALS.count == 3 && PLANE2_INTERVALS.interval[0].first == 6017 &&
              PLANE2_INTERVALS.interval[1].first == 6280 &&
              PLANE2_INTERVALS.interval[2].first == 6291 &&
              PLANE2_INTERVALS.interval[2].last == BIG5_INDEX_LAST);

// The lanes whose index lies in plane 2, of those in the code space (as
// clip_to_code_space leaves them): the last interval runs to its end.
BIG5CNS_AVX512 inline std::uint32_t in_plane2(__m512i index) {
    const int last = PLANE2_INTERVALS.count - 1;
    std::uint32_t lanes =
        _mm512_cmpge_epi16_mask(index, _mm512_set1_epi16(PLANE2_INTERVALS.interval[last].first));
    for (int k = 0; k < last; ++k)
        lanes |=
            _mm512_cmpge_epi16_mask(index, _mm512_set1_epi16(PLANE2_INTERVALS.interval[k].first)) &
            _mm512_cmple_epi16_mask(index, _mm512_set1_epi16(PLANE2_INTERVALS.interval[k].last));
    return lanes;
}

// Where designators are many, each byte of the block gets a slot of four
// bytes with what goes out for it, and the slots are squeezed together:
// an ASCII byte itself, after ESC ( B where it changes the state; a lead
// byte its designator where it changes the state, else nothing; a trail
// byte the pair's row and column. Sixteen slots a vector, each byte of
// them picked by one two-table permute from the payload and the
// designators' bytes.

// What a byte of the block is, for its slot.
enum SlotKind : std::uint8_t {
    NOT_TAKEN,
    ASCII_SAME,
    ASCII_CHANGE, // after ESC ( B
    LEAD_SAME,
    LEAD_TO_PLANE1, // ESC $ ( G
    LEAD_TO_PLANE2, // ESC $ ( H
    TRAIL,          // the pair's row, then its column
};

// A slot byte's pick, by kind * 4 + the byte's place in the slot: bit 7
// where it goes out; a designator's byte by its place in
// designator_bytes; or a byte of the payload by how far from the slot's
// own byte it lies, after the designators' 64 bytes: SLOT_OWN, or
// SLOT_BEFORE for the byte before (a trail's lead, now its row). The
// slot's own place is added to the payload's picks, which are those with
// a bit of SLOT_FROM_PAYLOAD set.
inline constexpr std::uint8_t SLOT_OUT = 0x80, SLOT_OWN = 0x40, SLOT_BEFORE = SLOT_OWN - 1;
inline constexpr std::uint8_t SLOT_FROM_PAYLOAD = 0x60;

struct SlotTables {
    alignas(64) std::uint8_t pick[64];
    alignas(64) std::uint8_t designator_bytes[64];
    alignas(64) std::uint8_t at[4][64]; // by quarter: at byte 4 k + b, 16 Q + k
};

constexpr SlotTables make_slot_tables() {
    SlotTables t{};
    const auto designator = [&t](SlotKind kind, ShiftState state, int at) {
        const Designator& d = DESIGNATORS[state];
        for (std::size_t b = 0; b < d.size; ++b) {
            t.designator_bytes[at + b] = d.bytes[b];
            t.pick[kind * 4 + b] = static_cast<std::uint8_t>(SLOT_OUT | (at + b));
        }
    };
    t.pick[ASCII_SAME * 4] = SLOT_OUT | SLOT_OWN;
    designator(ASCII_CHANGE, SHIFT_ASCII, 0); // three bytes, then the byte
    t.pick[ASCII_CHANGE * 4 + 3] = SLOT_OUT | SLOT_OWN;
    designator(LEAD_TO_PLANE1, SHIFT_PLANE1, 4);
    designator(LEAD_TO_PLANE2, SHIFT_PLANE2, 8);
    t.pick[TRAIL * 4] = SLOT_OUT | SLOT_BEFORE;
    t.pick[TRAIL * 4 + 1] = SLOT_OUT | SLOT_OWN;
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 64; ++k) t.at[q][k] = static_cast<std::uint8_t>(16 * q + k / 4);
    return t;
}

alignas(64) constexpr SlotTables SLOT_TABLES = make_slot_tables();

static_assert(TRAIL * 4 + 3 < 64 && DESIGNATORS[SHIFT_ASCII].size == 3);
// The designators' places (below 12) lie clear of SLOT_FROM_PAYLOAD, both
// payload picks do not; the payload's byte before place 5 is its byte 4,
// at 64 + 4 of the two tables.
static_assert((SLOT_FROM_PAYLOAD & 11) == 0 && (SLOT_OWN & SLOT_FROM_PAYLOAD) != 0 &&
              (SLOT_BEFORE & SLOT_FROM_PAYLOAD) != 0);
static_assert(((SLOT_OUT | SLOT_BEFORE) + 5) % 128 == 64 + 4 && (SLOT_OUT | SLOT_OWN) + 63 < 256);

// Slots 16 Q to 16 Q + 15 at o, from kinds4, each byte's kind times 4;
// gives the cursor after them.
template <int Q>
BIG5CNS_AVX512 inline std::uint8_t* put_slots(__m512i payload, __m512i kinds4, std::uint8_t* o) {
    const SlotTables& t = SLOT_TABLES;
    const __m512i at = _mm512_load_si512(t.at[Q]);
    const __m512i kind_place =
        _mm512_or_si512(_mm512_permutexvar_epi8(at, kinds4), _mm512_set1_epi32(0x03020100));
    const __m512i pick = _mm512_permutexvar_epi8(kind_place, _mm512_load_si512(t.pick));
    const std::uint64_t written = _mm512_movepi8_mask(pick);
    const __m512i from = _mm512_mask_add_epi8(
        pick, _mm512_test_epi8_mask(pick, _mm512_set1_epi8(SLOT_FROM_PAYLOAD)), pick, at);
    const __m512i slot =
        _mm512_permutex2var_epi8(_mm512_load_si512(t.designator_bytes), from, payload);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(written, slot));
    return o + _mm_popcnt_u64(written);
}

// The units of a block, as masks of its bytes.
struct Units {
    std::uint64_t high;  // bytes from 0x80 up
    std::uint64_t lead;  // lead bytes taken
    std::uint64_t trail; // their trail bytes
    std::uint64_t keep;  // the bytes taken, from the first
    std::size_t pairs;   // how many pairs are taken
    std::uint32_t lanes; // one 16-bit lane a pair taken
};

// Units: the lead bytes are the first of each two in the runs of high
// bytes, as the block starts a unit; a lead in the last place waits for
// its trail.
BIG5CNS_STAGE Units find_units(std::uint64_t high) {
    Units u;
    u.high = high;
    u.lead = firsts_of_twos(u.high);
    u.keep = ~std::uint64_t{0} >> (u.lead >> BLOCK_LAST);
    u.lead &= u.keep;
    u.trail = u.lead << 1;
    u.pairs = static_cast<std::size_t>(_mm_popcnt_u64(u.lead));
    u.lanes = static_cast<std::uint32_t>(_bzhi_u64(~std::uint64_t{0}, u.pairs));
    return u;
}

// Indexes: each pair's Big5 index, in 16-bit lanes in the pairs' order.
BIG5CNS_STAGE __m512i find_indexes(__m512i v, const Units& u) {
    const __m512i lead16 =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(u.lead, v)));
    const __m512i trail16 =
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(u.trail, v)));
    return big5_index<Lanes512>(lead16, trail16);
}

// Clip: the units end before the first pair whose index lies outside the
// code space, which the byte loop takes. Its lane k is pair k, whose lead
// byte is the k-th set bit of lead (pdep of bit k finds it); the bytes from
// that lead on are dropped from every mask. False if no unit is left. An
// index below 0, in 16 bits unsigned, lies above the last.
BIG5CNS_STAGE bool clip_to_code_space(__m512i index, Units& u) {
    const std::uint32_t outside =
        u.lanes & _mm512_cmpge_epu16_mask(index, _mm512_set1_epi16(BIG5_INDEX_LAST + 1));
    if (outside) {
        u.pairs = static_cast<std::size_t>(_tzcnt_u32(outside));
        u.lanes = static_cast<std::uint32_t>(_bzhi_u64(u.lanes, u.pairs));
        u.keep = _bzhi_u64(u.keep, _tzcnt_u64(_pdep_u64(std::uint64_t{1} << u.pairs, u.lead)));
        if (u.keep == 0) return false;
        u.lead &= u.keep;
        u.trail &= u.keep;
    }
    return true;
}

// Codes: each pair's CNS row | column << 8 in its 16-bit lane, and plane2
// the lanes in plane 2, all in 16 bits.
BIG5CNS_STAGE __m512i find_codes(__m512i index, const Units& u, std::uint32_t& plane2) {
    const __m512i offsets = offsets32<BIG5_TO_CNS_PERMUTES>(index);
    const __m512i e = _mm512_add_epi16(index, offsets); // lanes past the pairs go unused
    plane2 = u.lanes & in_plane2(index);
    const __m512i in_plane = _mm512_mask_sub_epi16(e, plane2, e, _mm512_set1_epi16(CNS_PER_PLANE));
    return cns_bytes<Lanes512>(in_plane);
}

// Each unit's state, as masks of the bytes where units start.
struct States {
    std::uint64_t ascii;        // ASCII bytes taken
    std::uint64_t plane2_leads; // leads of plane 2
    std::uint64_t changes;      // units whose state is not that of the unit before
};

// Changes of state: where each unit's state differs from that of the unit
// before it (output_state before the first), and output_state moved to the
// last unit's.
BIG5CNS_STAGE States find_changes(const Units& u, std::uint32_t plane2, ShiftState& output_state) {
    States st;
    st.ascii = ~u.high & ~u.trail & u.keep;
    st.plane2_leads = _pdep_u64(plane2, u.lead);
    const std::uint64_t plane1_leads = u.lead & ~st.plane2_leads;
    // The unit before one at j ends at j - 1: an ASCII byte, or the trail of
    // a pair whose lead is at j - 2.
    const std::uint64_t same =
        (st.ascii & (st.ascii << 1 | (output_state == SHIFT_ASCII))) |
        (plane1_leads & (plane1_leads << 2 | (output_state == SHIFT_PLANE1))) |
        (st.plane2_leads & (st.plane2_leads << 2 | (output_state == SHIFT_PLANE2)));
    st.changes = (st.ascii | u.lead) & ~same;
    const unsigned last_unit =
        BLOCK_LAST - static_cast<unsigned>(__builtin_clzll(st.ascii | u.lead));
    output_state = state_from_number(
        static_cast<std::int32_t>((u.lead >> last_unit & 1) + (st.plane2_leads >> last_unit & 1)));
    return st;
}

// Emit, where designators are many: a slot for each byte, squeezed
// together; gives the cursor after them.
BIG5CNS_STAGE std::uint8_t* emit_slots(__m512i payload, const Units& u, const States& st,
                                       std::uint8_t* o) {
    // A change moves a unit's kind one on, and plane 2 one more.
    __m512i kinds4 = _mm512_maskz_mov_epi8(st.ascii, _mm512_set1_epi8(ASCII_SAME * 4));
    kinds4 = _mm512_mask_mov_epi8(kinds4, u.lead, _mm512_set1_epi8(LEAD_SAME * 4));
    kinds4 = _mm512_mask_mov_epi8(kinds4, u.trail, _mm512_set1_epi8(TRAIL * 4));
    kinds4 = _mm512_mask_add_epi8(kinds4, st.changes, kinds4, _mm512_set1_epi8(4));
    kinds4 =
        _mm512_mask_add_epi8(kinds4, st.plane2_leads & st.changes, kinds4, _mm512_set1_epi8(4));
    o = put_slots<0>(payload, kinds4, o);
    o = put_slots<1>(payload, kinds4, o);
    o = put_slots<2>(payload, kinds4, o);
    return put_slots<3>(payload, kinds4, o);
}

// The most changes of state that a block emits in pieces: each costs a
// permute and two stores in turn, where the slots cost the same for any
// number, less from five on.
inline constexpr int PIECES_MOST = 4;

// Emit, where designators are few: the payload in pieces, a designator
// between each two; gives the cursor after them.
BIG5CNS_STAGE std::uint8_t* emit_pieces(__m512i payload, const Units& u, const States& st,
                                        std::size_t taken, std::uint8_t* o) {
    const __m512i iota = _mm512_load_si512(IOTA.bytes);
    std::uint64_t changes = st.changes;
    std::size_t from = 0;
    while (changes) {
        const std::size_t at = static_cast<std::size_t>(_tzcnt_u64(changes));
        changes = _blsr_u64(changes);
        const __m512i piece = _mm512_permutexvar_epi8(
            _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(from))), payload);
        _mm512_storeu_si512(o, piece);
        o += at - from;
        const Designator& d = DESIGNATORS[static_cast<std::int32_t>((u.lead >> at & 1) +
                                                                    (st.plane2_leads >> at & 1))];
        std::memcpy(o, d.bytes, 4);
        o += d.size;
        from = at;
    }
    const __m512i piece = _mm512_permutexvar_epi8(
        _mm512_add_epi8(iota, _mm512_set1_epi8(static_cast<char>(from))), payload);
    _mm512_storeu_si512(o, piece);
    return o + (taken - from);
}

} // namespace

BIG5CNS_AVX512 std::size_t big5_to_cns_avx512(const std::uint8_t in[64], ShiftState& output_state,
                                              std::uint8_t*& out) {
    const __m512i v = _mm512_loadu_si512(in);
    const std::uint64_t high = _mm512_movepi8_mask(v);
    if (high == 0 && output_state == SHIFT_ASCII) { // ASCII throughout: as it is
        _mm512_storeu_si512(out, v);
        out += 64;
        return 64;
    }
    Units u = find_units(high);
    const __m512i index = find_indexes(v, u);
    if (!clip_to_code_space(index, u)) return 0;
    const std::size_t taken = static_cast<std::size_t>(64 - __builtin_clzll(u.keep));
    std::uint32_t plane2;
    const __m512i codes = find_codes(index, u, plane2);
    // Each byte of the block as it is written: ASCII itself, a lead byte
    // its code's row, a trail byte its column.
    const __m512i payload = _mm512_mask_expand_epi8(v, u.lead | u.trail, codes);
    const States st = find_changes(u, plane2, output_state);
    if (_mm_popcnt_u64(st.changes) > PIECES_MOST) {
        out = emit_slots(payload, u, st, out);
        return taken;
    }
    out = emit_pieces(payload, u, st, taken, out);
    return taken;
}

} // namespace big5cns

BIG5CNS_AVX512_CODE_END
#endif
