// Search of a constant offset table: the offset of the row that covers an
// index.
//
// The rows are in ascending order of their first index; a row covers its
// first index up to one below the next row's, the last row everything
// above, and the first row everything below 0. The lookup is built from the
// rows at compile time: each bucket of 8 indexes that lies within one row
// holds that row's offset, and each of the few buckets that a row boundary
// cuts points to 8 offsets of its own. So an index costs one or two loads
// and no comparison against the boundaries.
#ifndef BIG5CNS_OFFSET_TABLE_H
#define BIG5CNS_OFFSET_TABLE_H

#include "big5cns/codespace.h"

#include <cstddef>
#include <cstdint>

namespace big5cns {

template <std::size_t Rows, std::int32_t Last> class OffsetTable {
  public:
    static constexpr int BUCKET_SHIFT = 3;
    static constexpr std::int32_t BUCKET = 1 << BUCKET_SHIFT;
    static constexpr std::size_t BUCKETS = (Last >> BUCKET_SHIFT) + 1;

    constexpr explicit OffsetTable(const OffsetRow (&rows)[Rows]) {
        for (std::size_t r = 0; r < Rows; ++r) {
            first_[r] = rows[r].first;
            offset_[r] = rows[r].offset;
        }
        std::size_t cut = 0;
        for (std::size_t k = 0; k < BUCKETS; ++k) {
            auto start = static_cast<std::int32_t>(k) * BUCKET;
            std::int32_t at_start = offset_[row_by_bisection(start)];
            bool uniform = true;
            for (std::int32_t i = start + 1; i < start + BUCKET; ++i)
                uniform = uniform && offset_[row_by_bisection(i)] == at_start;
            if (uniform) {
                bucket_[k] = at_start * 2;
                continue;
            }
            bucket_[k] = static_cast<std::int32_t>(cut) * 2 + 1;
            for (std::int32_t i = start; i < start + BUCKET; ++i)
                fine_[cut++] = offset_[row_by_bisection(i)];
        }
    }

    // The offset that covers index.
    constexpr std::int32_t offset(std::int32_t index) const {
        std::int32_t i = index < 0 ? 0 : index > Last ? Last : index;
        std::int32_t entry = bucket_[i >> BUCKET_SHIFT];
        if (entry & 1) return fine_[(entry >> 1) + (i & (BUCKET - 1))];
        return entry >> 1;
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

    // For vector code: the buckets (offset * 2, or 2 * position in fine + 1)
    // and the offsets of the buckets that a boundary cuts.
    constexpr const std::int32_t* buckets() const { return bucket_; }
    constexpr const std::int32_t* fine() const { return fine_; }

  private:
    // Each boundary cuts at most one bucket.
    static constexpr std::size_t FINE = (Rows - 1) * BUCKET;

    std::int32_t first_[Rows]{};
    std::int32_t offset_[Rows]{};
    std::int32_t bucket_[BUCKETS]{};
    std::int32_t fine_[FINE]{};
};

} // namespace big5cns

#endif
