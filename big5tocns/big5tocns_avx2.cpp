// SPDX-License-Identifier: BSD-2-Clause
// 16 Big5 codes at a time with AVX2, and 32 bytes of text of any kind;
// the same bytes as the byte loop.
#include "big5tocns_kernels.h"

#if BIG5CNS_X86_KERNELS
#include "scan.h"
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

BIG5CNS_AVX2 const std::uint8_t* copy_ascii_avx2(const std::uint8_t* p, const std::uint8_t* end,
                                                 std::uint8_t*& o) {
    const std::uint8_t* const start = p;
    // Each store first, then its test: a run's last store holds the byte
    // that ends it and some after, all within the span.
    for (; end - p >= 32; p += 32, o += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
        if (const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v))) {
            const int at = __builtin_ctz(high);
            o += at;
            return p + at;
        }
    }
    const auto left = static_cast<std::size_t>(end - p);
    if (left == 0) return p;
    if (p - start >= 32 - static_cast<std::ptrdiff_t>(left)) {
        // The last 32 bytes of the span, over some already copied, which
        // are ASCII and so stored again as they were.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end - 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + left - 32), v);
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v)) >> (32 - left);
        const std::size_t at = high ? static_cast<std::size_t>(__builtin_ctz(high)) : left;
        o += at;
        return p + at;
    }
    const std::uint8_t* const stop = find_high_bit(p, end);
    std::memcpy(o, p, static_cast<std::size_t>(stop - p));
    o += stop - p;
    return stop;
}

namespace {

// pshufb controls that lay out a group of four codes, each after its
// designator where the plane changes. Keyed by the plane before (bit 0) and
// the planes of the four (bits 1 to 4); the source holds the codes in bytes
// 0 to 7 and ESC $ ( G H in bytes 8 to 12 of each half. A group gives at
// most 24 bytes, so byte 31 of a control, whose output is never kept,
// holds the size, read from the same row.
struct Expansion {
    alignas(32) std::uint8_t control[32][32];
};

constexpr int SOURCE_DESIGNATOR = 8;
constexpr int GROUP_SIZE = 31;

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
        const int size = at;
        while (at < 32) x.control[key][at++] = 0x80;
        x.control[key][GROUP_SIZE] = static_cast<std::uint8_t>(size);
    }
    return x;
}

constexpr Expansion EXPANSION = make_expansion();

static_assert(EXPANSION.control[0][GROUP_SIZE] == 8 &&
              EXPANSION.control[0b11111][GROUP_SIZE] == 8);  // one plane throughout
static_assert(EXPANSION.control[0b01010][GROUP_SIZE] == 24); // a change at every code
static_assert(24 <= GROUP_SIZE);                             // the size is past the bytes kept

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
// bytes 0 to 7 and designator_source() above in each half: one shuffle
// and one store for the whole group. Gives the cursor after it; stores 32
// bytes at o.
BIG5CNS_AVX2 inline std::uint8_t* put_group(__m256i source, std::uint32_t key, std::uint8_t* o) {
    const std::uint8_t* control = EXPANSION.control[key];
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(o),
        _mm256_shuffle_epi8(source, _mm256_load_si256(reinterpret_cast<const __m256i*>(control))));
    return o + control[GROUP_SIZE];
}

} // namespace

BIG5CNS_AVX2 std::uint8_t* put_designated_avx2(const std::uint8_t row_column[32],
                                               std::uint32_t plane2, std::size_t groups,
                                               std::uint32_t plane2_before, std::uint8_t* o) {
    for (std::size_t g = 0; g < groups; ++g) {
        const __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row_column + 8 * g));
        o = put_group(_mm256_broadcastsi128_si256(_mm_or_si128(codes, designator_source())),
                      plane2_before | (plane2 >> (4 * g) & 0xF) << 1, o);
        plane2_before = plane2 >> (4 * g + 3) & 1;
    }
    return o;
}

namespace {

// What a block reads, as a signed distance between pointers.
constexpr std::ptrdiff_t READS = BIG5_BLOCK_AVX2_READS;

// Bytes 1 to 31 of v at 0 to 30, and a zero at 31.
BIG5CNS_AVX2 inline __m256i one_byte_off(__m256i v) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1);
}

// pshufb controls from byte k on move a lane's bytes down by k: within
// the lane (SAME) and from the lane above (NEXT); a byte that has none
// gets a zero.
struct ByteShifts {
    std::uint8_t same[48], next[48];
};

constexpr ByteShifts make_byte_shifts() {
    ByteShifts t{};
    for (int j = 0; j < 48; ++j) {
        t.same[j] = static_cast<std::uint8_t>(j < 16 ? j : 0x80);
        t.next[j] = static_cast<std::uint8_t>(j >= 16 && j < 32 ? j - 16 : 0x80);
    }
    return t;
}

constexpr ByteShifts BYTE_SHIFTS = make_byte_shifts();
static_assert(BYTE_SHIFTS.same[15] == 15 && BYTE_SHIFTS.same[16] == 0x80 &&
              BYTE_SHIFTS.next[16] == 0 && BYTE_SHIFTS.next[31] == 15 &&
              BYTE_SHIFTS.next[32] == 0x80);

// The n bytes (1 to 32) that end at end in bytes 0 to n - 1, zeros above:
// read back from end - 32, which must be readable, and moved down. No
// copy through memory for the last bytes of an input.
BIG5CNS_AVX2 inline __m256i last_bytes(const std::uint8_t* end, std::size_t n) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end - 32));
    const std::size_t k = 32 - n;
    const __m256i same = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(BYTE_SHIFTS.same + k)));
    const __m256i next = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(BYTE_SHIFTS.next + k)));
    return _mm256_or_si256(_mm256_shuffle_epi8(w, same),
                           _mm256_shuffle_epi8(_mm256_permute2x128_si256(w, w, 0x81), next));
}

// Bytes 0 to 30 of v at 1 to 31.
BIG5CNS_AVX2 inline __m256i one_byte_on(__m256i v) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
}

// Sixteen codes, row | column << 8 in the 16-bit lanes of codes, each
// after the designator of its plane where that differs from the plane of
// the code before (bit k of plane2 set for plane 2; before the first,
// plane 2 if plane2_before is 1): all four groups of four, or with ALL
// false the first groups (1 to 4). Gives the cursor after them; stores
// up to 24 bytes past it.
template <bool ALL>
BIG5CNS_AVX2 inline std::uint8_t* put_code_groups(__m256i codes, std::uint32_t plane2,
                                                  std::uint32_t plane2_before, std::uint8_t* o,
                                                  std::size_t groups = 4) {
    // The codes of each group in bytes 0 to 7 of both halves, the
    // designators above: groups 0 and 2 in the halves of even, 1 and 3 of
    // odd, then each spread to both halves.
    const __m256i d = _mm256_broadcastsi128_si256(designator_source());
    const __m256i even = _mm256_blend_epi32(codes, d, 0b11001100);
    const __m256i odd = _mm256_unpackhi_epi64(codes, d);
    // Bit 4 g of planes: the plane before group g; its key, bits 4 g to 4 g + 4.
    const std::uint32_t planes = plane2 << 1 | plane2_before;
    o = put_group(_mm256_permute2x128_si256(even, even, 0x00), planes & 0x1F, o);
    if (!ALL && groups < 2) return o;
    o = put_group(_mm256_permute2x128_si256(odd, odd, 0x00), planes >> 4 & 0x1F, o);
    if (!ALL && groups < 3) return o;
    o = put_group(_mm256_permute2x128_si256(even, even, 0x11), planes >> 8 & 0x1F, o);
    if (!ALL && groups < 4) return o;
    return put_group(_mm256_permute2x128_si256(odd, odd, 0x11), planes >> 12 & 0x1F, o);
}

// What the first t (up to 15) of sixteen codes give, with changes (bit k
// set where code k needs its designator).
inline std::size_t codes_give(std::size_t t, std::uint32_t changes) {
    return 2 * t + 4 * static_cast<std::size_t>(__builtin_popcount(changes & ((1u << t) - 1)));
}

// Cut by the room, the last group kept starts at least two bytes (its
// first code) before the end of what is given, and stores 32 bytes.
static_assert(32 - 2 <= BIG5_BLOCK_AVX2_STORES_PAST);

// How many of sixteen codes fit room, where all sixteen do not: four
// halvings of the range, not a count code by code.
inline std::size_t codes_within(std::uint32_t changes, std::size_t room) {
    std::size_t fit = 0;
    for (std::size_t step = 8; step > 0; step /= 2)
        if (codes_give(fit + step, changes) <= room) fit += step;
    return fit;
}

// Where designators go among four bytes of text: bit k (k < 4) set where
// byte k changes the state to ASCII or plane 2, bit 4 + k where it is a
// lead byte that changes it. A pshufb control for each key lays out the
// four bytes, each after its designator; the source holds the bytes in 0
// to 3 and ESC ( B $ G H in 8 to 13. Four bytes give at most 15: two
// changes cannot meet but at an ASCII byte and a lead, and a lead's trail
// changes nothing; so byte 15 of a control, whose output is never kept,
// holds the size, read from the same row.
struct Slots {
    std::uint8_t control[256][16];
};

constexpr int SLOT_SIZE = 15;

constexpr Slots make_slots() {
    Slots x{};
    constexpr std::uint8_t ESC = 8, OPEN = 9, B = 10, DOLLAR = 11, G = 12;
    for (int key = 0; key < 256; ++key) {
        int at = 0;
        auto put = [&](std::uint8_t b) {
            if (at < SLOT_SIZE) x.control[key][at] = b;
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
        const int size = at > SLOT_SIZE ? SLOT_SIZE : at; // more cannot come
        while (at < SLOT_SIZE) x.control[key][at++] = 0x80;
        x.control[key][SLOT_SIZE] = static_cast<std::uint8_t>(size);
    }
    return x;
}

constexpr Slots SLOTS = make_slots();

static_assert(SLOTS.control[0][SLOT_SIZE] == 4 && SLOTS.control[0b0001'0001][SLOT_SIZE] == 8 &&
              SLOTS.control[0b0000'0001][SLOT_SIZE] == 7);
static_assert(SLOTS.control[0b1001'1101][SLOT_SIZE] == 15); // a lead, its trail, ASCII, a lead

// The designators' bytes where the source of a slot group expects them.
BIG5CNS_AVX2 inline __m128i slot_designators() {
    const std::uint8_t* a = DESIGNATORS[SHIFT_ASCII].bytes;
    const std::uint8_t* g = DESIGNATORS[SHIFT_PLANE1].bytes;
    const std::uint8_t* h = DESIGNATORS[SHIFT_PLANE2].bytes;
    return _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(a[0]), static_cast<char>(a[1]),
                         static_cast<char>(a[2]), static_cast<char>(g[1]), static_cast<char>(g[3]),
                         static_cast<char>(h[3]), 0, 0);
}

// Four bytes of payload, in bytes 0 to 3 of source (with slot_designators
// in 8 to 13), each after its designator as key (Slots) says; gives the
// cursor after them. Stores 16 bytes at o.
BIG5CNS_AVX2 inline std::uint8_t* put_slot_group(__m128i source, std::uint32_t key,
                                                 std::uint8_t* o) {
    const std::uint8_t* control = SLOTS.control[key];
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(o),
        _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(control))));
    return o + control[SLOT_SIZE];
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
// slot_keys. Two groups share a source, the second's bytes moved down by
// one shuffle of dwords.
template <int Q>
BIG5CNS_AVX2 inline std::uint8_t* put_slot_groups(__m128i half, std::uint64_t keys,
                                                  std::uint8_t* o) {
    auto key = [&](int g) {
        return static_cast<std::uint32_t>(keys >> (32 * (g & 1) + 8 * (g >> 1)) & 0xFF);
    };
    const __m128i d = slot_designators();
    const __m128i first = _mm_blend_epi32(half, d, 0b1100), second = _mm_unpackhi_epi64(half, d);
    constexpr int NEXT_DOWN = 0b11'10'01'01; // dword 1 to 0, the designators kept
    o = put_slot_group(first, key(4 * Q), o);
    o = put_slot_group(_mm_shuffle_epi32(first, NEXT_DOWN), key(4 * Q + 1), o);
    o = put_slot_group(second, key(4 * Q + 2), o);
    return put_slot_group(_mm_shuffle_epi32(second, NEXT_DOWN), key(4 * Q + 3), o);
}

// The 16-bit constants of the blocks, held in memory (HeldRows).
constexpr std::int16_t HELD_VALUES[] = {0xFF,
                                        BIG5_TRAIL_LOW_FIRST,
                                        BIG5_TRAILS_LOW - 1 + BIG5_TRAIL_GAP,
                                        -BIG5_TRAIL_GAP,
                                        BIG5_LEAD_FIRST,
                                        BIG5_TRAILS_PER_LEAD,
                                        BIG5_INDEX_LAST,
                                        CNS_PER_PLANE - 1,
                                        CNS_PER_PLANE,
                                        lane16(BY_94.multiplier),
                                        CNS_PER_ROW,
                                        CNS_FIRST};
constexpr auto HELD = avx2::held_rows(HELD_VALUES);

// The lane type of the steps for the blocks: its constants from HELD.
using HeldLanes = avx2::HeldLanes256<HELD_VALUES, HELD>;

// The CNS row | column << 8 of 16 Big5 indexes in 16-bit lanes, and
// plane2_lanes all ones where the code is in plane 2, inside_lanes where
// the index lies in the code space.
BIG5CNS_AVX2 inline __m256i codes_of(__m256i index, __m256i& plane2_lanes, __m256i& inside_lanes) {
    using namespace avx2;
    using L = HeldLanes;
    // In bounds for the lookups; all in 16 bits, as every CNS index here is
    // below 2^15. The index of any two bytes fits 16 signed bits, and those
    // below 0 are above the last as unsigned: one comparison finds both.
    const __m256i at = _mm256_min_epu16(index, L::set1(BIG5_INDEX_LAST));
    inside_lanes = _mm256_cmpeq_epi16(at, index);
    const __m256i e = _mm256_add_epi16(at, offsets16(BIG5_TO_CNS_TABLE, at));
    plane2_lanes = _mm256_cmpgt_epi16(e, L::set1(CNS_PER_PLANE - 1));
    return cns_bytes<L>(
        _mm256_sub_epi16(e, _mm256_and_si256(plane2_lanes, L::set1(CNS_PER_PLANE))));
}

// Bits 0 to t - 1, for t up to 32.
inline std::uint32_t first_bits(std::size_t t) {
    return static_cast<std::uint32_t>((std::uint64_t{1} << t) - 1);
}

// What the first t bytes of a block give: ESC ( B before ASCII where the
// state changes, ESC $ ( G or H before a lead.
BIG5CNS_AVX2 inline std::size_t gives(std::size_t t, std::uint32_t ascii_changes,
                                      std::uint32_t lead_changes) {
    return t + 3 * static_cast<std::size_t>(__builtin_popcount(ascii_changes & first_bits(t))) +
           4 * static_cast<std::size_t>(__builtin_popcount(lead_changes & first_bits(t)));
}

// The leads of a block of pairs at every even place.
constexpr std::uint32_t PAIRS = 0x55555555u;

// The units of a block and what each byte writes, all that does not wait
// on the state the block starts in: the loop finds them for the next
// block while it writes this one, so that the lookups of one overlap the
// stores of the other. A bit a byte.
struct Units {
    __m256i payload;         // ASCII itself, a lead its row, a trail its column
    std::uint32_t keep;      // the bytes of whole units, in the order of the text
    std::uint32_t lead;      // the leads among them
    std::uint32_t ascii;     // the ASCII bytes among them
    std::uint32_t plane2;    // the leads of codes in plane 2
    std::uint32_t outside;   // the leads of pairs outside the code space
    std::uint32_t plane2_16; // plane 2 by lane, for pairs at every even place
    std::uint32_t pairs;     // how many such pairs from the first byte; 0 where not all
};

// The units of the block of bytes v, read from in. LAST: the last bytes
// of the input, of which the first length (1 to 32) are text, zeros
// above, and no in. A lead in the last place waits. Reads
// BIG5_BLOCK_AVX2_READS bytes at in.
template <bool LAST>
BIG5CNS_AVX2 inline __attribute__((always_inline)) Units
units_from(const __m256i v, const std::uint8_t* in, std::size_t length = 32) {
    using namespace avx2;
    const std::uint32_t text = LAST ? first_bits(length) : ~0u;
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v)) & text;
    if (high == 0) return Units{v, text, 0, text, 0, 0, 0, 0}; // ASCII alone: no lookups
    // Pairs alone, as in most hanzi text: a lead at every even place of
    // the text, and at the last bytes, a lead in the last place waits.
    if (((high | ~text) & PAIRS) == PAIRS && (!LAST || length >= 2)) {
        const std::uint32_t keep = LAST ? first_bits(length & ~std::size_t{1}) : ~0u;
        const std::uint32_t leads = PAIRS & keep;
        const __m256i index = big5_index<HeldLanes>(_mm256_and_si256(v, HeldLanes::set1(0xFF)),
                                                    _mm256_srli_epi16(v, 8));
        __m256i plane2_lanes, inside_lanes;
        const __m256i codes = codes_of(index, plane2_lanes, inside_lanes);
        return Units{codes,
                     keep,
                     leads,
                     0,
                     static_cast<std::uint32_t>(_mm256_movemask_epi8(plane2_lanes)) & leads,
                     ~static_cast<std::uint32_t>(_mm256_movemask_epi8(inside_lanes)) & leads,
                     lane_bits(plane2_lanes),
                     LAST ? static_cast<std::uint32_t>(length / 2) : 16};
    }
    // Units: the block starts one.
    std::uint32_t lead = firsts_of_twos(high);
    const std::uint32_t keep =
        LAST ? first_bits(length - (lead >> (length - 1) & 1)) : ~0u >> (lead >> 31);
    lead &= keep;
    const std::uint32_t trail = lead << 1;
    const std::uint32_t odd_leads = lead & 0xAAAAAAAAu;
    const __m256i odd = bytes_of(odd_leads | odd_leads << 1);
    // Lane k: the index of the pair whose lead is byte 2 k or 2 k + 1,
    // where there is one. Both are found while the leads are, which the
    // lookups then wait for no longer than a choice of lanes.
    const __m256i one_on =
        LAST ? one_byte_off(v) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
    const __m256i index = _mm256_blendv_epi8(
        big5_index<HeldLanes>(_mm256_and_si256(v, HeldLanes::set1(0xFF)), _mm256_srli_epi16(v, 8)),
        big5_index<HeldLanes>(_mm256_and_si256(one_on, HeldLanes::set1(0xFF)),
                              _mm256_srli_epi16(one_on, 8)),
        _mm256_srai_epi16(odd, 15));
    // Lanes with no pair give what they give.
    __m256i plane2_lanes, inside_lanes;
    const __m256i codes = codes_of(index, plane2_lanes, inside_lanes);
    const std::uint32_t outside =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(inside_lanes)) & lead;
    const __m256i payload = _mm256_blendv_epi8(
        v, _mm256_blendv_epi8(codes, one_byte_on(codes), odd), bytes_of(lead | trail));
    return Units{payload,
                 keep,
                 lead,
                 ~high & ~trail & keep,
                 static_cast<std::uint32_t>(_mm256_movemask_epi8(plane2_lanes)) & lead,
                 outside,
                 0,
                 0}; // leads not all at even places: no block of pairs
}

// The units of the block at in. Reads BIG5_BLOCK_AVX2_READS bytes.
BIG5CNS_AVX2 inline __attribute__((always_inline)) Units
units_of(const std::uint8_t in[BIG5_BLOCK_AVX2_READS]) {
    return units_from<false>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), in);
}

// Writes the units of u, as many as the room holds, after output_state;
// gives the bytes taken, 0 where the first unit is a pair outside the
// code space or the output would pass room.
template <bool LAST>
BIG5CNS_AVX2 inline __attribute__((always_inline)) std::size_t
put_units(const Units& u, ShiftState& output_state, std::uint8_t*& out, std::size_t room) {
    std::uint32_t keep = u.keep, lead = u.lead, ascii = u.ascii, plane2_leads = u.plane2;
    if (LAST && keep == 0) return 0;                // a lead alone
    if (lead == 0 && output_state == SHIFT_ASCII) { // as it is, where it fits
        const auto n = static_cast<std::size_t>(__builtin_popcount(keep));
        if (room >= 32 || n <= room) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), u.payload);
            out += n;
            return n;
        }
    }
    // Pairs alone: their planes alone say where the designators go, and so
    // how much they give, which lets them run to the end of a room.
    if ((LAST ? u.pairs != 0 : u.lead == PAIRS) && u.outside == 0) {
        const std::size_t k = LAST ? u.pairs : 16;
        std::uint32_t plane2 = u.plane2_16;
        if (LAST) { // past the last pair, the plane of the last: no designator there
            const std::uint32_t held = first_bits(k);
            plane2 = (plane2 & held) | ((0 - (plane2 >> (k - 1) & 1)) & ~held);
        }
        const std::uint32_t plane2_before =
            output_state == SHIFT_ASCII ? ~plane2 & 1 : output_state == SHIFT_PLANE2;
        const std::uint32_t changes = (plane2 ^ (plane2 << 1 | plane2_before)) & 0xFFFFu;
        const ShiftState first = plane2 & 1 ? SHIFT_PLANE2 : SHIFT_PLANE1;
        if ((changes & ~1u) == 0) {
            // One plane: a designator at most, then as many as fit. They
            // store 32 bytes past it, at most 30 past what they give.
            const std::size_t designator =
                DESIGNATORS[first].size & (0 - static_cast<std::size_t>(changes & 1));
            if (room < designator + 2) return 0; // not even the first fits
            const std::size_t taken = std::min(k, (room - designator) / 2);
            std::memcpy(out, DESIGNATORS[first].bytes, 4);
            out += designator;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), u.payload);
            out += 2 * taken;
            output_state = first;
            return 2 * taken;
        }
        if (k == 16 && (room >= 6 * 16 ||
                        32 + 4 * static_cast<std::size_t>(__builtin_popcount(changes)) <= room)) {
            out = put_code_groups<true>(u.payload, plane2, plane2_before, out);
            output_state = plane2 >> 15 ? SHIFT_PLANE2 : SHIFT_PLANE1;
            return 32;
        }
        // Fewer, at the end of the input, or at the end of a room: the
        // groups that hold the codes that fit, as many of their bytes kept
        // as those give.
        const std::size_t fit =
            k < 16 && codes_give(k, changes) <= room ? k : codes_within(changes, room);
        if (fit == 0) return 0;
        put_code_groups<false>(u.payload, plane2, plane2_before, out, (fit + 3) / 4);
        out += codes_give(fit, changes);
        output_state = plane2 >> (fit - 1) & 1 ? SHIFT_PLANE2 : SHIFT_PLANE1;
        return 2 * fit;
    }
    // Up to the first pair outside the code space, which the byte loop takes.
    if (u.outside) {
        keep &= (u.outside & (0 - u.outside)) - 1;
        if (keep == 0) return 0;
        lead &= keep, ascii &= keep, plane2_leads &= keep;
    }
    std::uint32_t trail = lead << 1;
    auto taken = static_cast<std::size_t>(__builtin_popcount(keep));
    // Where the state changes: the unit before one at j ends at j - 1, an
    // ASCII byte, or the trail of a pair whose lead is at j - 2. The block
    // starts a unit, whose state is the number of its lead and plane 2
    // bits; it is the same where that is the state before.
    const std::uint32_t plane1_leads = lead & ~plane2_leads;
    const auto first = static_cast<std::int32_t>((lead & 1) + (plane2_leads & 1));
    const std::uint32_t same = (ascii & ascii << 1) | (plane1_leads & plane1_leads << 2) |
                               (plane2_leads & plane2_leads << 2) |
                               static_cast<std::uint32_t>(state_from_number(first) == output_state);
    const std::uint32_t changes = (ascii | lead) & ~same;
    std::uint32_t ascii_or_plane2 = changes & (ascii | plane2_leads);
    std::uint32_t lead_changes = changes & lead;
    const std::uint32_t ascii_changes = changes & ascii;
    // The units that fit, at the end of a room; counted only where the
    // room might not hold the most that a block gives.
    const bool cut =
        room < BIG5_BLOCK_AVX2_GIVES && gives(taken, ascii_changes, lead_changes) > room;
    if (cut) {
        std::size_t fit = 0, over = taken;
        while (over - fit > 1) {
            const std::size_t mid = (fit + over) / 2;
            (gives(mid, ascii_changes, lead_changes) <= room ? fit : over) = mid;
        }
        fit -= trail >> fit & 1; // not into a pair
        if (fit == 0) return 0;
        taken = fit;
        const std::uint32_t kept = first_bits(fit);
        lead &= kept, trail &= kept, ascii &= kept, plane2_leads &= kept;
        ascii_or_plane2 &= kept, lead_changes &= kept;
    }
    const auto last_unit = static_cast<unsigned>(31 - __builtin_clz(ascii | lead));
    output_state = state_from_number(
        static_cast<std::int32_t>((lead >> last_unit & 1) + (plane2_leads >> last_unit & 1)));
    // Where the designators go.
    const std::uint32_t marks = ascii_or_plane2 | lead_changes;
    if ((marks & ~1u) == 0) { // a designator at the first unit at most
        const Designator& d =
            DESIGNATORS[static_cast<std::int32_t>((lead & 1) + (plane2_leads & 1))];
        std::memcpy(out, d.bytes, 4);
        out += d.size & (0 - static_cast<std::size_t>(marks));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), u.payload);
        out += taken;
    } else {
        // The bytes past taken change nothing and give nothing.
        const std::uint64_t keys = slot_keys(ascii_or_plane2, lead_changes);
        std::uint8_t* o = put_slot_groups<0>(_mm256_castsi256_si128(u.payload), keys, out);
        o = put_slot_groups<1>(_mm256_extracti128_si256(u.payload, 1), keys, o);
        out = o - (32 - taken);
    }
    return taken;
}

// The n bytes (1 to 32) at s to d, as two copies of a fixed size that may
// overlap: no call into the C library for a block's last bytes.
BIG5CNS_AVX2 inline void copy_last(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    if (n >= 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), tail);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

} // namespace

BIG5CNS_AVX2 void copy_out_avx2(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    if (n < 32) return copy_last(d, s, n);
    const std::uint8_t* const last = s + n - 32;
    for (; s < last; s += 32, d += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d - (s - last)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last)));
}

namespace {

// Room in which a block cannot be cut: the most it gives, and a unit more.
constexpr std::size_t UNCUT_ROOM = BIG5_BLOCK_AVX2_GIVES + BIG5_UNIT_MOST;

// One step of big5_to_cns_blocks_avx2: writes the block of u, at p, and
// finds the units of the block after it in next; gives whether the blocks
// go on from there. Two Units in turn, so that neither is copied. Up to
// ahead, a next block is readable and this one is unlikely to be cut;
// past it, the next is found only where it is readable and this one
// cannot be cut, since a block cut by the room ends the call and its next
// would be thrown away.
BIG5CNS_AVX2 inline __attribute__((always_inline)) bool
next_block(const Units& u, Units& next, const std::uint8_t*& p, const std::uint8_t* ahead,
           const std::uint8_t* stop, ShiftState& state, std::uint8_t*& o,
           const std::uint8_t* out_stop, bool& more) {
    const std::size_t whole = 32 - (u.keep >> 31 ^ 1);
    const std::uint8_t* at = p + whole;
    if (at > ahead && (stop - at < READS || static_cast<std::size_t>(out_stop - o) < UNCUT_ROOM)) {
        const std::size_t n = put_units<false>(u, state, o, static_cast<std::size_t>(out_stop - o));
        p += n;
        more = n != 0 && out_stop - o >= std::ptrdiff_t{BIG5_UNIT_MOST};
        return false;
    }
    next = units_of(at);
    const std::size_t n = put_units<false>(u, state, o, static_cast<std::size_t>(out_stop - o));
    p += n;
    more = n != 0 && out_stop - o >= std::ptrdiff_t{BIG5_UNIT_MOST};
    // Again from p: after a cut, and before ASCII, which the copy in the
    // loop takes.
    return more && n == whole && (u.lead != 0 || u.keep != ~0u);
}

} // namespace

BIG5CNS_AVX2 std::size_t big5_to_cns_blocks_avx2(const std::uint8_t* in, const std::uint8_t* stop,
                                                 ShiftState& output_state, std::uint8_t*& out,
                                                 const std::uint8_t* out_stop) {
    ShiftState state = output_state; // in registers across the blocks
    std::uint8_t* o = out;
    const std::uint8_t* p = in;
    // With room for the largest unit, a block takes one at least. The
    // units of the next block are found before this one is written; where
    // this one stops short of its units, the next starts again from there.
    auto room = [&] { return static_cast<std::size_t>(out_stop - o); };
    bool more = true;
    while (more && stop - p >= READS && room() >= BIG5_UNIT_MOST) {
        if (state == SHIFT_ASCII) { // ASCII in ASCII, as it is, in a loop of its own
            const std::uint8_t* const from = p;
            while (stop - p >= READS && out_stop - o >= 32) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                if (_mm256_movemask_epi8(v) != 0) break;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
                p += 32, o += 32;
            }
            if (p != from) continue;
        }
        // Where the blocks look ahead unchecked: while the room would hold
        // a byte for each byte of input, and a whole block more, as most
        // text gives (at most 4 a byte: a guess, which only costs a block
        // found for nothing where it fails).
        const auto readable = static_cast<std::size_t>(stop - p) - READS;
        const std::size_t likely =
            room() > UNCUT_ROOM ? (room() - UNCUT_ROOM) / 32 * 32 : 0; // whole blocks
        const std::uint8_t* const ahead = p + std::min(readable, likely);
        Units even = units_of(p), odd;
        while (next_block(even, odd, p, ahead, stop, state, o, out_stop, more) &&
               next_block(odd, even, p, ahead, stop, state, o, out_stop, more))
            continue;
    }
    // The last bytes, fewer than a block reads.
    const auto left = static_cast<std::size_t>(stop - p);
    if (left > 0 && left < BIG5_BLOCK_AVX2_READS && out_stop - o >= std::ptrdiff_t{BIG5_UNIT_MOST})
        [[unlikely]] {
        __m256i v;
        if (stop - in >= 32) { // read back from the end
            v = last_bytes(stop, left);
        } else {
            alignas(32) std::uint8_t last[32] = {};
            copy_last(last, p, left);
            v = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
        }
        p += put_units<true>(units_from<true>(v, nullptr, left), state, o, room());
    }
    output_state = state;
    out = o;
    return static_cast<std::size_t>(p - in);
}

} // namespace big5cns
#endif
