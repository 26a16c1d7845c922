// SPDX-License-Identifier: BSD-2-Clause
// 16 Big5 codes at a time with AVX2, and 32 bytes of text of any kind;
// the same bytes as the byte loop.
#include "big5tocns_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "vector256.h"

#include <algorithm>
#include <cstring>

namespace big5cns {

BIG5CNS_AVX2 std::size_t big5_to_cns_avx2(const std::uint8_t in[32], std::uint8_t row_column[32],
                                          std::uint32_t* plane2) {
    using namespace avx2;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i lead = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    __m256i trail = _mm256_srli_epi16(v, 8);
    __m256i index = big5_index<Lanes256>(lead, trail);
    // Up to the first ASCII byte where a lead byte is due, and up to the
    // first pair outside the code space.
    const std::uint32_t leads_outside =
        lane_bits(_mm256_cmpgt_epi16(lead, _mm256_set1_epi16(ASCII_LAST)),
                  lanes_outside(index, BIG5_INDEX_LAST));
    const std::uint32_t ok = leads_outside & ~(leads_outside >> 16) & 0xFFFFu;
    const std::size_t n = leading(ok);
    if (n == 0) return 0;
    // In bounds for the lookups, which so need not wait for ok: lanes from
    // n on give what they give, and count for nothing.
    index = _mm256_min_epu16(index, _mm256_set1_epi16(BIG5_INDEX_LAST));

    // All in 16 bits: every CNS index here is below 2^15.
    __m256i e = _mm256_add_epi16(index, offsets16(BIG5_TO_CNS_TABLE, index));
    __m256i plane2_lanes = _mm256_cmpgt_epi16(e, _mm256_set1_epi16(CNS_PER_PLANE - 1));
    __m256i in_plane =
        _mm256_sub_epi16(e, _mm256_and_si256(plane2_lanes, _mm256_set1_epi16(CNS_PER_PLANE)));
    __m256i codes = cns_bytes<Lanes256>(in_plane);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_column), codes);
    *plane2 = lane_bits(plane2_lanes);
    return n;
}

namespace {

// pshufb controls that lay out a group of four codes, each after its
// designator where the plane changes. Keyed by the plane before (bit 0) and
// the planes of the four (bits 1 to 4); the source holds the codes in bytes
// 0 to 7 and ESC $ ( G H in bytes 8 to 12.
struct Expansion {
    std::uint8_t control[32][32];
    std::uint8_t size[32];
};

constexpr int SOURCE_DESIGNATOR = 8;

constexpr Expansion make_expansion() {
    Expansion x{};
    for (int key = 0; key < 32; ++key) {
        int at = 0;
        int before = key & 1;
        for (int k = 0; k < 4; ++k) {
            const int plane2 = key >> (1 + k) & 1;
            if (plane2 != before) {
                for (int b = 0; b < 3; ++b)
                    x.control[key][at++] = static_cast<std::uint8_t>(SOURCE_DESIGNATOR + b);
                x.control[key][at++] =
                    static_cast<std::uint8_t>(SOURCE_DESIGNATOR + 3 + plane2) /* G or H */;
            }
            x.control[key][at++] = static_cast<std::uint8_t>(2 * k);
            x.control[key][at++] = static_cast<std::uint8_t>(2 * k + 1);
            before = plane2;
        }
        x.size[key] = static_cast<std::uint8_t>(at);
        while (at < 32) x.control[key][at++] = 0x80;
    }
    return x;
}

constexpr Expansion EXPANSION = make_expansion();

static_assert(EXPANSION.size[0] == 8 && EXPANSION.size[0b11111] == 8); // one plane throughout
static_assert(EXPANSION.size[0b01010] == 24);                          // a change at every code

} // namespace

namespace {

// The designators' bytes where the source of a group expects them.
BIG5CNS_AVX2 inline __m128i designator_source() {
    const std::uint8_t* one = DESIGNATORS[SHIFT_PLANE1].bytes;
    const std::uint8_t* two = DESIGNATORS[SHIFT_PLANE2].bytes;
    return _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(one[0]),
                         static_cast<char>(one[1]), static_cast<char>(one[2]),
                         static_cast<char>(one[3]), static_cast<char>(two[3]), 0, 0, 0);
}

// One group of four codes laid out by key, from a source of the codes in
// bytes 0 to 7 and designator_source() above; gives the cursor after it.
// Stores 32 bytes at o.
BIG5CNS_AVX2 inline std::uint8_t* put_group(__m128i source, std::uint32_t key, std::uint8_t* o) {
    const std::uint8_t* control = EXPANSION.control[key];
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(o),
        _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(control))));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(o + 16),
        _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(control + 16))));
    return o + EXPANSION.size[key];
}

} // namespace

BIG5CNS_AVX2 std::uint8_t* put_designated_avx2(const std::uint8_t row_column[32],
                                               std::uint32_t plane2, std::size_t groups,
                                               std::uint32_t plane2_before, std::uint8_t* o) {
    for (std::size_t g = 0; g < groups; ++g) {
        const __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row_column + 8 * g));
        o = put_group(_mm_or_si128(codes, designator_source()),
                      plane2_before | (plane2 >> (4 * g) & 0xF) << 1, o);
        plane2_before = plane2 >> (4 * g + 3) & 1;
    }
    return o;
}

namespace {

// Each pair's lead | trail << 8 in a 16-bit lane: lane k holds the pair
// whose lead is byte 2 k or byte 2 k + 1 of the block, where there is one.
// odd: the bytes of the pairs whose lead is at an odd place.
BIG5CNS_AVX2 inline __m256i pairs_in_lanes(const std::uint8_t in[33], __m256i v, __m256i odd) {
    const __m256i one_on = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
    return _mm256_blendv_epi8(v, one_on, _mm256_srai_epi16(odd, 15));
}

// Bytes 0 to 30 of v at 1 to 31.
BIG5CNS_AVX2 inline __m256i one_byte_on(__m256i v) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
}

// Sixteen codes, row | column << 8 in the 16-bit lanes of codes, each
// after the designator of its plane where that differs from the plane of
// the code before (bit k of plane2 set for plane 2; before the first,
// plane 2 if plane2_before is 1). Gives the cursor after them; stores up
// to 24 bytes past it.
BIG5CNS_AVX2 inline std::uint8_t* put_sixteen_codes(__m256i codes, std::uint32_t plane2,
                                                    std::uint32_t plane2_before, std::uint8_t* o) {
    const __m128i low = _mm256_castsi256_si128(codes), high = _mm256_extracti128_si256(codes, 1);
    const __m128i d = designator_source();
    // The codes of a group in bytes 0 to 7, the designators above.
    o = put_group(_mm_blend_epi32(low, d, 0b1100), plane2_before | (plane2 & 0xF) << 1, o);
    o = put_group(_mm_unpackhi_epi64(low, d), (plane2 >> 3 & 1) | (plane2 >> 4 & 0xF) << 1, o);
    o = put_group(_mm_blend_epi32(high, d, 0b1100), (plane2 >> 7 & 1) | (plane2 >> 8 & 0xF) << 1,
                  o);
    return put_group(_mm_unpackhi_epi64(high, d), (plane2 >> 11 & 1) | (plane2 >> 12 & 0xF) << 1,
                     o);
}

// Where designators go among four bytes of text: bit k (k < 4) set where
// byte k changes the state to ASCII or plane 2, bit 4 + k where it is a
// lead byte that changes it. A pshufb control for each key lays out the
// four bytes, each after its designator; the source holds the bytes in 0
// to 3 and ESC ( B $ G H in 4 to 9. Four bytes give at most 15: two
// changes cannot meet but at an ASCII byte and a lead, and a lead's trail
// changes nothing.
struct Slots {
    std::uint8_t control[256][16];
    std::uint8_t size[256];
};

constexpr Slots make_slots() {
    Slots x{};
    constexpr std::uint8_t ESC = 4, OPEN = 5, B = 6, DOLLAR = 7, G = 8;
    for (int key = 0; key < 256; ++key) {
        int at = 0;
        auto put = [&](std::uint8_t b) {
            if (at < 16) x.control[key][at] = b;
            ++at;
        };
        for (int k = 0; k < 4; ++k) {
            const bool ascii_or_plane2 = key >> k & 1, lead = key >> (4 + k) & 1;
            if (lead) { // ESC $ ( G or H
                put(ESC), put(DOLLAR), put(OPEN),
                    put(static_cast<std::uint8_t>(G + ascii_or_plane2));
            } else if (ascii_or_plane2) { // ESC ( B
                put(ESC), put(OPEN), put(B);
            }
            put(static_cast<std::uint8_t>(k));
        }
        x.size[key] = static_cast<std::uint8_t>(at > 16 ? 16 : at); // more cannot come
        while (at < 16) x.control[key][at++] = 0x80;
    }
    return x;
}

constexpr Slots SLOTS = make_slots();

static_assert(SLOTS.size[0] == 4 && SLOTS.size[0b0001'0001] == 8 && SLOTS.size[0b0000'0001] == 7);
static_assert(SLOTS.size[0b1001'1101] == 15); // a lead, its trail, ASCII, a lead

// Four bytes of payload, in bytes 0 to 3 of bytes, each after its
// designator as key (Slots) says; gives the cursor after them. Stores 16
// bytes at o.
BIG5CNS_AVX2 inline std::uint8_t* put_slot_group(__m128i bytes, std::uint32_t key,
                                                 std::uint8_t* o) {
    const std::uint8_t* a = DESIGNATORS[SHIFT_ASCII].bytes;
    const std::uint8_t* g = DESIGNATORS[SHIFT_PLANE1].bytes;
    const std::uint8_t* h = DESIGNATORS[SHIFT_PLANE2].bytes;
    const __m128i designators =
        _mm_setr_epi8(0, 0, 0, 0, static_cast<char>(a[0]), static_cast<char>(a[1]),
                      static_cast<char>(a[2]), static_cast<char>(g[1]), static_cast<char>(g[3]),
                      static_cast<char>(h[3]), 0, 0, 0, 0, 0, 0);
    const __m128i source = _mm_blend_epi32(bytes, designators, 0b1110);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                  SLOTS.control[key]))));
    return o + SLOTS.size[key];
}

// The keys of a block's eight groups (Slots), one a byte: those of the
// even groups in the low half, of the odd in the high, from
// ascii_or_plane2 and leads. A few steps for all, where each key alone
// takes its own shifts and masks.
inline std::uint64_t slot_keys(std::uint32_t ascii_or_plane2, std::uint32_t leads) {
    const std::uint32_t even = (ascii_or_plane2 & 0x0F0F0F0Fu) | (leads & 0x0F0F0F0Fu) << 4;
    const std::uint32_t odd = (ascii_or_plane2 >> 4 & 0x0F0F0F0Fu) | (leads & 0xF0F0F0F0u);
    return even | std::uint64_t{odd} << 32;
}

// The groups of a half of the block, Q = 0 or 1, by the keys of
// slot_keys.
template <int Q>
BIG5CNS_AVX2 inline std::uint8_t* put_slot_groups(__m128i half, std::uint64_t keys,
                                                  std::uint8_t* o) {
    auto key = [&](int g) {
        return static_cast<std::uint32_t>(keys >> (32 * (g & 1) + 8 * (g >> 1)) & 0xFF);
    };
    o = put_slot_group(half, key(4 * Q), o);
    o = put_slot_group(_mm_srli_si128(half, 4), key(4 * Q + 1), o);
    o = put_slot_group(_mm_srli_si128(half, 8), key(4 * Q + 2), o);
    return put_slot_group(_mm_srli_si128(half, 12), key(4 * Q + 3), o);
}

// The CNS row | column << 8 of 16 Big5 indexes in 16-bit lanes, and
// plane2_lanes all ones where the code is in plane 2.
BIG5CNS_AVX2 inline __m256i codes_of(__m256i index, __m256i& plane2_lanes) {
    using namespace avx2;
    // In bounds for the lookups; all in 16 bits, as every CNS index here is
    // below 2^15.
    index = _mm256_min_epu16(index, _mm256_set1_epi16(BIG5_INDEX_LAST));
    const __m256i e = _mm256_add_epi16(index, offsets16(BIG5_TO_CNS_TABLE, index));
    plane2_lanes = _mm256_cmpgt_epi16(e, _mm256_set1_epi16(CNS_PER_PLANE - 1));
    return cns_bytes<Lanes256>(
        _mm256_sub_epi16(e, _mm256_and_si256(plane2_lanes, _mm256_set1_epi16(CNS_PER_PLANE))));
}

// Bits 0 to t - 1, for t up to 32.
inline std::uint32_t first_bits(std::size_t t) {
    return static_cast<std::uint32_t>((std::uint64_t{1} << t) - 1);
}

// What the first k codes of a block of pairs give: two bytes each, and
// four for a designator at each bit of changes.
inline std::size_t pairs_give(std::size_t k, std::uint32_t changes) {
    return 2 * k + 4 * static_cast<std::size_t>(__builtin_popcount(changes & first_bits(k)));
}

// The first groups of four codes of put_sixteen_codes that hold the first
// k (1 to 15), at the end of a room; the cursor after them is the
// caller's. Stores up to 32 bytes past the last group's start.
BIG5CNS_AVX2 inline void put_first_codes(__m256i codes, std::uint32_t plane2,
                                         std::uint32_t plane2_before, std::size_t k,
                                         std::uint8_t* o) {
    const __m128i low = _mm256_castsi256_si128(codes), high = _mm256_extracti128_si256(codes, 1);
    const __m128i d = designator_source();
    o = put_group(_mm_blend_epi32(low, d, 0b1100), plane2_before | (plane2 & 0xF) << 1, o);
    if (k <= 4) return;
    o = put_group(_mm_unpackhi_epi64(low, d), (plane2 >> 3 & 1) | (plane2 >> 4 & 0xF) << 1, o);
    if (k <= 8) return;
    o = put_group(_mm_blend_epi32(high, d, 0b1100), (plane2 >> 7 & 1) | (plane2 >> 8 & 0xF) << 1,
                  o);
    if (k <= 12) return;
    put_group(_mm_unpackhi_epi64(high, d), (plane2 >> 11 & 1) | (plane2 >> 12 & 0xF) << 1, o);
}

// A block of pairs, as in most hanzi text: the first most (1 to 16), or
// as many as fit the room. Gives the bytes taken, 0 where a pair lies
// outside the code space or none fits. A cut block keeps its lookups.
BIG5CNS_AVX2 inline __attribute__((always_inline)) std::size_t
pairs_block(__m256i v, ShiftState& output_state, std::uint8_t*& out, std::size_t room,
            std::size_t most) {
    using namespace avx2;
    const __m256i index =
        big5_index<Lanes256>(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), _mm256_srli_epi16(v, 8));
    if (static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes_outside(index, BIG5_INDEX_LAST))) &
        first_bits(2 * most))
        return 0;
    __m256i plane2_lanes;
    const __m256i codes = codes_of(index, plane2_lanes);
    std::uint32_t taken = first_bits(most);
    const std::uint32_t plane2 = lane_bits(plane2_lanes) & taken;
    const std::uint32_t before =
        output_state == SHIFT_ASCII ? ~plane2 & 1 : output_state == SHIFT_PLANE2;
    const std::uint32_t changes = (plane2 ^ (plane2 << 1 | before)) & taken;
    std::size_t k = most;
    // Counted only where the room might not hold the most they give.
    if (room < 6 * most && pairs_give(k, changes) > room) {
        std::size_t over = k;
        k = 0;
        while (over - k > 1) {
            const std::size_t mid = (k + over) / 2;
            (pairs_give(mid, changes) <= room ? k : over) = mid;
        }
        if (k == 0) return 0;
        taken = first_bits(k);
    }
    std::uint8_t* o = out;
    if ((plane2 & taken) == 0 || (plane2 & taken) == taken) { // one plane: one designator at most
        const ShiftState to = plane2 & 1 ? SHIFT_PLANE2 : SHIFT_PLANE1;
        std::memcpy(o, DESIGNATORS[to].bytes, 4);
        o += DESIGNATORS[to].size & (0 - static_cast<std::size_t>(to != output_state));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), codes);
        out = o + 2 * k;
        output_state = to;
        return 2 * k;
    }
    if (k == 16) {
        out = put_sixteen_codes(codes, plane2, before, o);
    } else {
        put_first_codes(codes, plane2, before, k, o);
        out = o + pairs_give(k, changes);
    }
    output_state = plane2 >> (k - 1) & 1 ? SHIFT_PLANE2 : SHIFT_PLANE1;
    return 2 * k;
}

// What the first t bytes of a block give: ESC ( B before ASCII where the
// state changes, ESC $ ( G or H before a lead.
BIG5CNS_AVX2 inline std::size_t gives(std::size_t t, std::uint32_t ascii_changes,
                                      std::uint32_t lead_changes) {
    return t + 3 * static_cast<std::size_t>(__builtin_popcount(ascii_changes & first_bits(t))) +
           4 * static_cast<std::size_t>(__builtin_popcount(lead_changes & first_bits(t)));
}

// Stores the 32 bytes at from and moves o past the first size of them.
BIG5CNS_AVX2 inline void put_piece(const std::uint8_t* from, std::size_t size, std::uint8_t*& o) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    o += size;
}

// The designator of the unit at bit at of lead and plane2_leads, if kept.
inline void put_designator(unsigned at, std::uint32_t lead, std::uint32_t plane2_leads, bool kept,
                           std::uint8_t*& o) {
    const Designator& d =
        DESIGNATORS[static_cast<std::int32_t>((lead >> at & 1) + (plane2_leads >> at & 1))];
    std::memcpy(o, d.bytes, 4);
    o += d.size & (0 - static_cast<std::size_t>(kept));
}

// The first taken bytes of payload with the designators of one or two
// changes, at the bits of marks (lead and plane2_leads say which), as
// where a line ends in hanzi text: three pieces, fewer steps than the
// groups of four. Gives the cursor after them; stores up to 32 bytes past
// it.
BIG5CNS_AVX2 inline std::uint8_t* put_around_two(__m256i payload, std::uint32_t marks,
                                                 std::uint32_t lead, std::uint32_t plane2_leads,
                                                 std::size_t taken, std::uint8_t* o) {
    alignas(32) std::uint8_t bytes[64];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), payload);
    const auto first = static_cast<unsigned>(__builtin_ctz(marks));
    const std::uint32_t second_mark = marks & (marks - 1);
    // With one change, the second piece ends at taken and the third is empty.
    const std::size_t second =
        second_mark ? static_cast<unsigned>(__builtin_ctz(second_mark)) : taken;
    put_piece(bytes, first, o);
    put_designator(first, lead, plane2_leads, true, o);
    put_piece(bytes + first, second - first, o);
    put_designator(static_cast<unsigned>(second & 31), lead, plane2_leads, second_mark != 0, o);
    put_piece(bytes + second, taken - second, o);
    return o;
}

// Whether bits holds two set bits at most.
inline bool at_most_two(std::uint32_t bits) {
    const std::uint32_t rest = bits & (bits - 1);
    return (rest & (rest - 1)) == 0;
}

// One block of big5_to_cns_blocks_avx2; LAST: the last bytes of the
// input, of which the first length (1 to 32) are text, giving no more than room: gives the bytes
// taken, 0 where the first unit is a pair outside the code space or the output would pass room.
template <bool LAST>
BIG5CNS_AVX2 inline __attribute__((always_inline)) std::size_t
block(const std::uint8_t in[33], ShiftState& output_state, std::uint8_t*& out, std::size_t room,
      std::size_t length = 32) {
    using namespace avx2;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const std::uint32_t text = LAST ? first_bits(length) : ~0u;
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v)) & text;
    if (!LAST && high == 0 && output_state == SHIFT_ASCII && room >= 32) { // as it is
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
        out += 32;
        return 32;
    }
    // A lead at every even place of the text: pairs, whatever their
    // trails; a lead in the last place waits.
    if ((high & 0x55555555u & text) == (0x55555555u & text) && (!LAST || length >= 2)) {
        // Where one lies outside the code space, the units before it, as
        // below.
        if (const std::size_t n = pairs_block(v, output_state, out, room, LAST ? length / 2 : 16))
            return n;
    }
    // Units: the block starts one; a lead in the last place waits.
    std::uint32_t lead = firsts_of_twos(high);
    std::uint32_t keep =
        LAST ? first_bits(length - (lead >> (length - 1) & 1)) : ~0u >> (lead >> 31);
    if (LAST && keep == 0) return 0; // a lead alone
    lead &= keep;
    const std::uint32_t odd_leads = lead & 0xAAAAAAAAu;
    const __m256i odd = bytes_of(odd_leads | odd_leads << 1);
    const __m256i pairs = pairs_in_lanes(in, v, odd);
    __m256i index = big5_index<Lanes256>(_mm256_and_si256(pairs, _mm256_set1_epi16(0xFF)),
                                         _mm256_srli_epi16(pairs, 8));
    // Up to the first pair outside the code space, which the byte loop takes.
    const std::uint32_t outside =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes_outside(index, BIG5_INDEX_LAST))) &
        lead;
    if (outside) {
        keep &= (outside & (0 - outside)) - 1;
        if (keep == 0) return 0;
        lead &= keep;
    }
    std::uint32_t trail = lead << 1;
    auto taken = static_cast<std::size_t>(__builtin_popcount(keep));

    // Lanes with no pair give what they give.
    __m256i plane2_lanes;
    const __m256i codes = codes_of(index, plane2_lanes);
    // Each byte as it is written: ASCII itself, a lead its row, a trail its
    // column.
    const __m256i payload = _mm256_blendv_epi8(
        v, _mm256_blendv_epi8(codes, one_byte_on(codes), odd), bytes_of(lead | trail));

    // Where the state changes: the unit before one at j ends at j - 1, an
    // ASCII byte, or the trail of a pair whose lead is at j - 2.
    std::uint32_t ascii = ~high & ~trail & keep;
    std::uint32_t plane2_leads =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(plane2_lanes)) & lead;
    const std::uint32_t plane1_leads = lead & ~plane2_leads;
    const std::uint32_t same =
        (ascii & (ascii << 1 | (output_state == SHIFT_ASCII))) |
        (plane1_leads & (plane1_leads << 2 | (output_state == SHIFT_PLANE1))) |
        (plane2_leads & (plane2_leads << 2 | (output_state == SHIFT_PLANE2)));
    const std::uint32_t changes = (ascii | lead) & ~same;
    std::uint32_t ascii_or_plane2 = changes & (ascii | plane2_leads);
    std::uint32_t lead_changes = changes & lead;
    const std::uint32_t ascii_changes = changes & ascii;
    // The units that fit, at the end of a room; counted only where the
    // room might not hold the most that a block gives.
    if (room < BIG5_BLOCK_AVX2_GIVES && gives(taken, ascii_changes, lead_changes) > room) {
        std::size_t fit = 0, over = taken;
        while (over - fit > 1) {
            const std::size_t mid = (fit + over) / 2;
            (gives(mid, ascii_changes, lead_changes) <= room ? fit : over) = mid;
        }
        fit -= trail >> fit & 1; // not into a pair
        if (fit == 0) return 0;
        taken = fit;
        const std::uint32_t cut = first_bits(fit);
        lead &= cut, trail &= cut, ascii &= cut, plane2_leads &= cut;
        ascii_or_plane2 &= cut, lead_changes &= cut;
    }
    const auto last_unit = static_cast<unsigned>(31 - __builtin_clz(ascii | lead));
    output_state = state_from_number(
        static_cast<std::int32_t>((lead >> last_unit & 1) + (plane2_leads >> last_unit & 1)));
    // Where the designators go.
    const std::uint32_t marks = ascii_or_plane2 | lead_changes;
    if (marks == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), payload);
        out += taken;
    } else if (at_most_two(marks)) {
        out = put_around_two(payload, marks, lead, plane2_leads, taken, out);
    } else {
        // The bytes past taken change nothing and give nothing.
        const std::uint64_t keys = slot_keys(ascii_or_plane2, lead_changes);
        std::uint8_t* o = put_slot_groups<0>(_mm256_castsi256_si128(payload), keys, out);
        o = put_slot_groups<1>(_mm256_extracti128_si256(payload, 1), keys, o);
        out = o - (32 - taken);
    }
    return taken;
}

} // namespace

BIG5CNS_AVX2 std::size_t big5_to_cns_blocks_avx2(const std::uint8_t* in, const std::uint8_t* stop,
                                                 ShiftState& output_state, std::uint8_t*& out,
                                                 const std::uint8_t* out_stop) {
    ShiftState state = output_state; // in registers across the blocks
    std::uint8_t* o = out;
    const std::uint8_t* p = in;
    // With room for the largest unit, a block takes one at least.
    for (std::size_t n;
         stop - p >= 33 && out_stop - o >= std::ptrdiff_t{BIG5_UNIT_MOST} &&
         (n = block<false>(p, state, o, static_cast<std::size_t>(out_stop - o))) != 0;)
        p += n;
    // The last bytes, fewer than a block reads, from a copy.
    const auto left = static_cast<std::size_t>(stop - p);
    if (left > 0 && left < 33 && out_stop - o >= std::ptrdiff_t{BIG5_UNIT_MOST}) {
        alignas(32) std::uint8_t last[64] = {};
        std::memcpy(last, p, left);
        p += block<true>(last, state, o, static_cast<std::size_t>(out_stop - o),
                         std::min<std::size_t>(left, 32));
    }
    output_state = state;
    out = o;
    return static_cast<std::size_t>(p - in);
}

} // namespace big5cns
#endif
