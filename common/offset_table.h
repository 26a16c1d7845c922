// SPDX-License-Identifier: BSD-2-Clause
// Search of a constant offset table: the offset of the row that covers an
// index.
//
// The rows are in ascending order of their first index; a row covers its
// first index up to one below the next row's, the last row everything
// above, and the first row everything below 0. The lookup is built from the
// rows at compile time: an array of every index's offset in 16 bits, so an
// index costs one load and no comparison against the boundaries, and vector
// code can load or gather 16 offsets at once.
#ifndef BIG5CNS_OFFSET_TABLE_H
#define BIG5CNS_OFFSET_TABLE_H

#include "codespace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace big5cns {

// Fails the build for a table whose offsets need more than 16 bits:
// abort() is no constant expression.
constexpr std::int16_t narrow(std::int32_t offset) {
    if (offset < INT16_MIN || offset > INT16_MAX) std::abort();
    return static_cast<std::int16_t>(offset);
}

template <std::size_t Rows, std::int32_t Last> class OffsetTable {
  public:
    static constexpr std::int32_t LAST = Last;

    constexpr explicit OffsetTable(const OffsetRow (&rows)[Rows]) {
        for (std::size_t r = 0; r < Rows; ++r) {
            first_[r] = rows[r].first;
            offset_[r] = rows[r].offset;
        }
        std::size_t r = 0;
        for (std::int32_t i = 0; i <= Last + 1; ++i) {
            while (r + 1 < Rows && first_[r + 1] <= i) ++r;
            flat_[i] = narrow(offset_[r]);
        }
    }

    // The offset that covers index.
    constexpr std::int32_t offset(std::int32_t index) const {
        return flat_[index < 0 ? 0 : index > Last ? Last : index];
    }

    // The row (0-based) that covers index, by bisection over the rows alone.
    constexpr std::size_t row_by_bisection(std::int32_t index) const {
        std::size_t lo = 0, hi = Rows; // first_[lo] <= index < first_[hi], or lo == 0
        while (hi - lo > 1) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (first_[mid] <= index)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    constexpr std::int32_t offset_of_row(std::size_t r) const { return offset_[r]; }

    // For vector code: the offsets of 0..Last, and one more so that a
    // 32-bit load at any of them stays inside.
    constexpr const std::int16_t* flat() const { return flat_; }

  private:
    std::int32_t first_[Rows]{};
    std::int32_t offset_[Rows]{};
    std::int16_t flat_[Last + 2]{};
};

// The same rows in a form that vector code reads with permutes of 64-entry
// tables of 16 bits, where a gather of every index costs much more:
//   - the steps: the rows of more than one index, as breakpoints. An index
//     falls in one of 64 buckets, bucket = index * multiplier >> 16; its
//     step is the bucket's base plus the breakpoints of its bucket at or
//     below it, and a bucket holds at most `rounds` of them.
//   - the singletons: the rows of a single index, each an offset apart from
//     the step it lies in, found by a perfect hash of the index,
//     (index * hash) mod 2^16 >> 10.
struct OffsetPermutes {
    static constexpr int MAX_ROUNDS = 4;

    alignas(64) std::int16_t base[64];                    // by bucket
    alignas(64) std::uint16_t breakpoint[MAX_ROUNDS][64]; // by bucket; 0 where none
    alignas(64) std::int16_t step_offset[64];             // by step
    alignas(64) std::uint16_t singleton[64];              // by hash; 0xFFFF where none
    alignas(64) std::int16_t singleton_delta[64];         // by hash
    std::uint16_t multiplier = 0, hash = 0;
    int rounds = 0;

    // What the vector code computes, for index 0 to the last.
    constexpr std::int32_t offset(std::int32_t index) const {
        const auto i = static_cast<std::uint32_t>(index);
        const std::uint32_t bucket = i * multiplier >> 16;
        std::int32_t step = base[bucket];
        for (int r = 0; r < rounds; ++r) step += i >= breakpoint[r][bucket];
        const std::uint32_t h = (i * hash & 0xFFFF) >> 10;
        return step_offset[step] + (singleton[h] == i ? singleton_delta[h] : 0);
    }
};

// Whether the two give the same offset for every index from 0 to last.
template <class Table>
constexpr bool same_offsets(const OffsetPermutes& permutes, const Table& table, std::int32_t last) {
    for (std::int32_t i = 0; i <= last; ++i)
        if (permutes.offset(i) != table.offset(i)) return false;
    return true;
}

// Fails the build where the rows do not fit the form: abort() is no
// constant expression.
template <std::size_t Rows>
constexpr OffsetPermutes offset_permutes(const OffsetRow (&rows)[Rows], std::int32_t last) {
    OffsetPermutes x{};
    std::int32_t step_first[64]{};
    int steps = 0;
    std::int32_t singles[64]{};
    std::int32_t deltas[64]{};
    int single_count = 0;
    for (std::size_t r = 0; r < Rows; ++r) {
        const bool single = r + 1 < Rows && rows[r + 1].first == rows[r].first + 1 && steps > 0;
        if (single) {
            if (single_count == 64) std::abort();
            singles[single_count] = rows[r].first;
            deltas[single_count++] = rows[r].offset - x.step_offset[steps - 1];
        } else if (steps == 0 || rows[r].offset != x.step_offset[steps - 1]) {
            if (steps == 64) std::abort();
            step_first[steps] = steps == 0 ? 0 : rows[r].first;
            x.step_offset[steps++] = narrow(rows[r].offset);
        }
    }

    // The multiplier that puts the fewest breakpoints in a bucket, of those
    // that make 64 buckets or fewer.
    x.rounds = OffsetPermutes::MAX_ROUNDS + 1;
    for (std::uint32_t m = 1; (static_cast<std::uint32_t>(last) * m >> 16) < 64; ++m) {
        int in_bucket[64]{}, most = 0;
        for (int k = 1; k < steps; ++k) {
            int& n = in_bucket[static_cast<std::uint32_t>(step_first[k]) * m >> 16];
            if (++n > most) most = n;
        }
        if (most <= x.rounds) x.rounds = most, x.multiplier = static_cast<std::uint16_t>(m);
    }
    if (x.rounds > OffsetPermutes::MAX_ROUNDS) std::abort();
    int before = 0; // breakpoints in the buckets before
    for (std::uint32_t b = 0; b < 64; ++b) {
        int n = 0;
        for (int k = 1; k < steps; ++k)
            if ((static_cast<std::uint32_t>(step_first[k]) * x.multiplier >> 16) == b)
                x.breakpoint[n++][b] = static_cast<std::uint16_t>(step_first[k]);
        // Breakpoints of 0 where the bucket has fewer: they always count.
        x.base[b] = static_cast<std::int16_t>(before - (x.rounds - n));
        before += n;
    }

    for (std::uint32_t a = 1; a < 65536 && x.hash == 0; ++a) {
        std::uint64_t used = 0;
        bool perfect = true;
        for (int k = 0; k < single_count && perfect; ++k) {
            const std::uint64_t bit =
                std::uint64_t{1} << ((static_cast<std::uint32_t>(singles[k]) * a & 0xFFFF) >> 10);
            perfect = (used & bit) == 0;
            used |= bit;
        }
        if (perfect) x.hash = static_cast<std::uint16_t>(a);
    }
    if (x.hash == 0) std::abort();
    for (auto& key : x.singleton) key = 0xFFFF;
    for (int k = 0; k < single_count; ++k) {
        const std::uint32_t h = (static_cast<std::uint32_t>(singles[k]) * x.hash & 0xFFFF) >> 10;
        x.singleton[h] = static_cast<std::uint16_t>(singles[k]);
        x.singleton_delta[h] = narrow(deltas[k]);
    }
    return x;
}

} // namespace big5cns

#endif
