// SPDX-License-Identifier: BSD-2-Clause
// CNS code to Big5 code: CNS index, plus the offset of the row that covers
// it, read back as a Big5 index. Every byte triple gives two bytes.
#ifndef BIG5CNS_CNSTOBIG5_H
#define BIG5CNS_CNSTOBIG5_H

#include "codespace.h"
#include "offset_table.h"

#include <cstdint>

namespace big5cns {

// First CNS index of each row, and the offset that takes it to its Big5 index.
inline constexpr OffsetRow CNS_TO_BIG5_ROWS[81] = {
    {0, 0},         {21, 2},        {24, -2},       {25, -4},       {26, 0},        {73, 1},
    {74, -1},       {75, 0},        {127, 1},       {128, -1},      {129, 0},       {148, 1},
    {149, -1},      {150, 0},       {282, -48},     {470, 5631},    {3290, -2819},  {4702, -2818},
    {5126, -3243},  {5127, -2819},  {7003, -2432},  {7004, -2820},  {7391, -2819},  {7916, -2630},
    {7917, -2820},  {8106, -2819},  {8190, -2673},  {8191, -2820},  {8245, -2819},  {8246, -2821},
    {8247, -2820},  {8337, -2819},  {8836, -2556},  {8846, -2555},  {8879, -2507},  {8880, -2556},
    {8928, -2555},  {8974, -2388},  {8975, -2556},  {9142, -2555},  {10982, -1908}, {10983, -2555},
    {11091, -2554}, {11628, -3201}, {11629, -2554}, {11729, -3193}, {11730, -2555}, {12129, -2554},
    {13766, -2005}, {13767, -2555}, {13913, -2014}, {13914, -2556}, {14201, -1693}, {14202, -2557},
    {14318, -2556}, {14455, -2555}, {14559, -2134}, {14560, -2556}, {14782, -2555}, {14980, -2554},
    {15062, -2553}, {15148, -2922}, {15149, -2554}, {15157, -2553}, {15310, -2552}, {15366, -2252},
    {15367, -2553}, {15480, -2877}, {15481, -2554}, {15623, -2866}, {15624, -2555}, {15669, -2554},
    {15740, -2360}, {15741, -2555}, {15935, -2554}, {16425, -2511}, {16426, -2555}, {16469, -2554},
    {16470, -2553}, {16481, -2565}, {16482, -2554},
};

inline constexpr OffsetTable<81, CNS_INDEX_LAST> CNS_TO_BIG5_TABLE{CNS_TO_BIG5_ROWS};

constexpr std::int32_t cns_index_to_big5_index(std::int32_t cns_index) {
    return cns_index + CNS_TO_BIG5_TABLE.offset(cns_index);
}

constexpr Big5Code CNStoBig5(std::uint8_t plane, std::uint8_t row, std::uint8_t column) {
    return big5_of_index(cns_index_to_big5_index(cns_to_index(plane, row, column)));
}

// Fills big5 (lead, trail) from cns (plane, row, column) and returns big5.
std::uint8_t* CNStoBig5(std::uint8_t big5[2], const std::uint8_t cns[3]);

} // namespace big5cns

#endif
