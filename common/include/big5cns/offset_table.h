// Search of a constant offset table: which row covers an index.
//
// The rows are in ascending order of their first index; a row covers its
// first index up to one below the next row's, the last row everything
// above, and the first row everything below 0. The search starts from a
// row guessed from the index's bucket (built at compile time from the
// rows), so it costs a load and, rarely, a comparison or two.
#ifndef BIG5CNS_OFFSET_TABLE_H
#define BIG5CNS_OFFSET_TABLE_H

#include "big5cns/codespace.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace big5cns {

template <std::size_t Rows, std::int32_t Last> class OffsetTable {
    static_assert(Rows < 256, "rows are numbered in a byte");
    static constexpr int BUCKET_SHIFT = 3; // 8 indexes a bucket
    static constexpr std::size_t BUCKETS = (Last >> BUCKET_SHIFT) + 1;

  public:
    constexpr explicit OffsetTable(const OffsetRow (&rows)[Rows]) {
        for (std::size_t r = 0; r < Rows; ++r) {
            first_[r] = rows[r].first;
            offset_[r] = rows[r].offset;
        }
        first_[Rows] = std::numeric_limits<std::int32_t>::max(); // ends every scan
        std::size_t r = 0;
        for (std::size_t k = 0; k < BUCKETS; ++k) {
            auto start = static_cast<std::int32_t>(k << BUCKET_SHIFT);
            while (first_[r + 1] <= start) ++r;
            bucket_[k] = static_cast<std::uint8_t>(r);
        }
    }

    // The row (0-based) that covers index.
    constexpr std::size_t row(std::int32_t index) const {
        std::int32_t clamped = index < 0 ? 0 : index > Last ? Last : index;
        std::size_t r = bucket_[clamped >> BUCKET_SHIFT];
        while (index >= first_[r + 1]) ++r;
        return r;
    }

    // The same answer by bisection over the rows alone.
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

    constexpr std::int32_t offset(std::int32_t index) const { return offset_[row(index)]; }
    constexpr std::int32_t first(std::size_t r) const { return first_[r]; }
    constexpr std::int32_t offset_of_row(std::size_t r) const { return offset_[r]; }
    static constexpr std::size_t rows() { return Rows; }

  private:
    std::int32_t first_[Rows + 1]{};
    std::int32_t offset_[Rows]{};
    std::uint8_t bucket_[BUCKETS]{};
};

} // namespace big5cns

#endif
