// SPDX-License-Identifier: BSD-2-Clause
// Big5 code to CNS code: Big5 index, plus the offset of the row that
// covers it, read back as a CNS index. Every byte pair gives three bytes.
#ifndef BIG5CNS_BIG5TOCNS_H
#define BIG5CNS_BIG5TOCNS_H

#include "codespace.h"
#include "offset_table.h"

#include <cstdint>

namespace big5cns {

// First Big5 index of each row, and the offset that takes it to its CNS index.
inline constexpr OffsetRow BIG5_TO_CNS_ROWS[83] = {
    {0, 0},        {21, 4},       {22, 2},       {23, -2},      {26, 0},       {73, 1},
    {74, -1},      {75, 0},       {127, 1},      {128, -1},     {129, 0},      {148, 1},
    {149, -1},     {150, 0},      {234, 48},     {471, 2819},   {1883, 3243},  {1884, 2818},
    {2308, 2819},  {4184, 2820},  {4571, 2432},  {4572, 2819},  {5097, 2820},  {5286, 2630},
    {5287, 2819},  {5371, 2820},  {5425, 2821},  {5426, 2819},  {5427, 2820},  {5517, 2673},
    {5518, 2819},  {6101, -5631}, {6280, 2556},  {6290, -2967}, {6291, 2555},  {6324, 2556},
    {6372, 2507},  {6373, 2555},  {6419, 2556},  {6586, 2388},  {6587, 2555},  {8427, 3201},
    {8428, 2555},  {8536, 3193},  {8537, 2554},  {9074, 1908},  {9075, 2554},  {9175, 2555},
    {9574, 2355},  {9575, 2554},  {11212, 2555}, {11358, 2556}, {11645, 2557}, {11761, 2005},
    {11762, 2556}, {11899, 2014}, {11900, 2555}, {12004, 2556}, {12226, 2922}, {12227, 2555},
    {12425, 2134}, {12426, 2554}, {12508, 1693}, {12509, 2553}, {12595, 2554}, {12603, 2877},
    {12604, 2553}, {12757, 2866}, {12758, 2552}, {12814, 2553}, {12927, 2554}, {13069, 2555},
    {13114, 2252}, {13115, 2554}, {13186, 2555}, {13380, 2360}, {13381, 2554}, {13871, 2555},
    {13914, 2511}, {13915, 2554}, {13916, 2565}, {13917, 2553}, {13928, 2554},
};

inline constexpr OffsetTable<83, BIG5_INDEX_LAST> BIG5_TO_CNS_TABLE{BIG5_TO_CNS_ROWS};

constexpr std::int32_t big5_index_to_cns_index(std::int32_t big5_index) {
    return big5_index + BIG5_TO_CNS_TABLE.offset(big5_index);
}

constexpr CNSCode Big5toCNS(std::uint8_t lead, std::uint8_t trail) {
    return cns_of_index(big5_index_to_cns_index(big5_to_index(lead, trail)));
}

// Fills cns (plane, row, column) from big5 (lead, trail) and returns cns.
std::uint8_t* Big5toCNS(std::uint8_t cns[3], const std::uint8_t big5[2]);

} // namespace big5cns

#endif
