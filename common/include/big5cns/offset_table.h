// SPDX-License-Identifier: BSD-2-Clause
// Search of a constant offset table: the offset of the row that covers an
// index.
//
// The rows are in ascending order of their first index; a row covers its
// first index up to one below the next row's, the last row everything
// above, and the first row everything below 0. The lookup is built from the
// rows at compile time: an array of every index's offset in 16 bits, so an
// index costs one load and no comparison against the boundaries, and vector
// code can gather 16 offsets at once.
#ifndef BIG5CNS_OFFSET_TABLE_H
#define BIG5CNS_OFFSET_TABLE_H

#include "big5cns/codespace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace big5cns {

template <std::size_t Rows, std::int32_t Last> class OffsetTable {
  public:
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
    // Fails the build for a table whose offsets need more than 16 bits:
    // abort() is no constant expression.
    static constexpr std::int16_t narrow(std::int32_t offset) {
        if (offset < INT16_MIN || offset > INT16_MAX) std::abort();
        return static_cast<std::int16_t>(offset);
    }

    std::int32_t first_[Rows]{};
    std::int32_t offset_[Rows]{};
    std::int16_t flat_[Last + 2]{};
};

} // namespace big5cns

#endif
