// SPDX-License-Identifier: BSD-2-Clause
// Prints, for every code of the Big5 code space, where the Big5-to-CNS
// offset table sends it: "lead position kind row", where kind is 1 for
// plane 1, 2 for plane 2, and 3 for a CNS code that another Big5 code
// also gives. For docs/make-pictures.sh.
#include "big5tocns.h"

#include <cstdio>
#include <map>

using namespace big5cns;

int main() {
    std::map<std::int32_t, int> uses; // CNS index -> how many Big5 codes give it
    for (std::int32_t i = 0; i <= BIG5_INDEX_LAST; ++i) ++uses[big5_index_to_cns_index(i)];
    std::printf("# lead trail_position kind row\n");
    for (std::int32_t i = 0; i <= BIG5_INDEX_LAST; ++i) {
        std::int32_t e = big5_index_to_cns_index(i);
        int kind = uses[e] > 1 ? 3 : e < CNS_PER_PLANE ? 1 : 2;
        std::printf("%d %d %d %zu\n", BIG5_LEAD_FIRST + i / BIG5_TRAILS_PER_LEAD,
                    i % BIG5_TRAILS_PER_LEAD, kind, BIG5_TO_CNS_TABLE.row_by_bisection(i) + 1);
    }
}
