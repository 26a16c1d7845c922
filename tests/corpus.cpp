// SPDX-License-Identifier: BSD-2-Clause
#include "corpus.h"

#include "codes.h"

namespace big5cns::test {

std::string big5_code_space() {
    std::string text;
    int last_lead = BIG5_LEAD_FIRST;
    for_each_big5_code([&](std::uint8_t lead, std::uint8_t trail) {
        if (lead != last_lead) text += '\n', last_lead = lead;
        text += static_cast<char>(lead);
        text += static_cast<char>(trail);
    });
    return text + '\n';
}

namespace {

struct Picker {
    std::mt19937 rng;
    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    char byte(int lo, int hi) { return static_cast<char>(lo + below(hi - lo + 1)); }
};

} // namespace

std::string mixed_big5(std::size_t size, std::uint32_t seed) {
    Picker pick{std::mt19937(seed)};
    std::string text;
    while (text.size() < size) {
        switch (pick.below(10)) {
        case 0: // an ASCII run of up to a few hundred bytes
            for (int n = pick.below(300); n > 0; --n) text += pick.byte(0x20, 0x7E);
            break;
        case 1: text += "\x1B(B"; break;
        case 2: text += '\n'; break;
        case 3: // a pair of any bytes with a lead byte
            text += pick.byte(0x80, 0xFF);
            text += pick.byte(0x00, 0xFF);
            break;
        default: { // a run of characters of the code space, either plane
            for (int n = pick.below(40); n > 0; --n) {
                int trail = pick.below(157);
                text += pick.byte(BIG5_LEAD_FIRST, BIG5_LEAD_LAST);
                text += static_cast<char>(trail < 63 ? trail + 0x40 : trail + 0x62);
            }
        }
        }
    }
    return text;
}

std::string mixed_cns(std::size_t size, std::uint32_t seed) {
    Picker pick{std::mt19937(seed)};
    const char* escapes[] = {"\x1B(B",  "\x1B$(G", "\x1B$(H",  "\x1B(J",
                             "\x1B$)G", "\x1B$(I", "\x1B\x1B", "\x1BX"};
    std::string text;
    while (text.size() < size) {
        switch (pick.below(8)) {
        case 0:
        case 1: text += escapes[pick.below(3)]; break;
        case 2: text += escapes[pick.below(8)]; break;
        case 3: text += pick.byte(0x00, 0xFF); break;
        case 4: text += static_cast<char>(0x1B); break;
        default:
            for (int n = pick.below(200); n > 0; --n) text += pick.byte(0x21, 0x7E);
        }
    }
    return text;
}

std::string cns_cut_by_blocks() {
    const char* units[] = {"\x1B(B",  "\x1B$(G", "\x1B$(H", "\x1B(J", "\x1B$)G",
                           "\x1B$(I", "\x1BX",   "\x1B",    "D\n",    "\xA4"};
    std::string text;
    // After each unit, k bytes, pairs in a plane, ASCII otherwise, for k
    // from 0 to past a block: the kernels start again after a unit that
    // stops them. An odd run leaves a row whose column is the next byte.
    for (int k = 0; k < 70; ++k)
        for (const char* unit : units) {
            text += unit;
            for (int n = 0; n < k; ++n) text += n % 2 ? '!' : 'D';
        }
    return text;
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string text(size, '\0');
    for (auto& c : text) c = static_cast<char>(rng());
    return text;
}

} // namespace big5cns::test
