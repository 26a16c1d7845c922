// cnstobig5: the 7-bit CNS text stream on standard input, Big5 text on
// standard output.
#include "big5cns/byteio.h"
#include "big5cns/cnstobig5.h"
#include "big5cns/cnstobig5_vector.h"
#include "big5cns/codespace.h"
#include "big5cns/cpu.h"
#include "big5cns/scan.h"

#include <cstring>

using namespace big5cns;

namespace {

// Called just after an ESC: reads what follows, at most three bytes, and
// gives the state it designates or SHIFT_INVALID. Every byte read is used
// up, the one that breaks the match included.
int get_shift() {
    int c = io::in.get();
    if (c == '(') return io::in.get() == 'B' ? SHIFT_ASCII : SHIFT_INVALID;
    if (c != '$' || io::in.get() != '(') return SHIFT_INVALID;
    switch (io::in.get()) {
    case 'G': return SHIFT_PLANE1;
    case 'H': return SHIFT_PLANE2;
    default: return SHIFT_INVALID;
    }
}

#if !defined(BIG5CNS_PLAIN_PATH_ONLY)
// The first four bytes at p as a word, in memory order.
std::uint32_t word_at(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The state that a whole designator at p gives, or SHIFT_INVALID for
// anything else, and for fewer than four bytes buffered. No branch on which
// designator it is: random text changes plane at every other character.
int designator_at(const std::uint8_t* p, const std::uint8_t* end) {
    static constexpr std::uint8_t FIRST_THREE[4] = {0xFF, 0xFF, 0xFF, 0x00};
    if (end - p < 4) return SHIFT_INVALID;
    const std::uint32_t w = word_at(p);
    int state = SHIFT_INVALID;
    state =
        (w & word_at(FIRST_THREE)) == word_at(DESIGNATORS[SHIFT_ASCII].bytes) ? SHIFT_ASCII : state;
    state = w == word_at(DESIGNATORS[SHIFT_PLANE1].bytes) ? SHIFT_PLANE1 : state;
    state = w == word_at(DESIGNATORS[SHIFT_PLANE2].bytes) ? SHIFT_PLANE2 : state;
    return state;
}
#endif

// The bulk path: converts what is buffered, straight from the input buffer
// to the output buffer, up to an escape that is not a whole designator or a
// row byte whose column has not arrived. The loop in main defines the
// behaviour and takes over at those points; this must give the same bytes.
void convert_buffered(int& state, std::uint8_t& plane) {
#if !defined(BIG5CNS_PLAIN_PATH_ONLY)
#if defined(BIG5CNS_HAVE_VECTOR_CODE)
    const bool vector = have_avx2();
    std::size_t scalar_pairs = 0; // to go before the vector code is tried again
#endif
    const std::uint8_t* p = io::in.buffered();
    const std::uint8_t* const end = io::in.buffered_end();
    // Output is never longer than input: a pair gives a pair, ESC nothing.
    std::uint8_t* o = io::out.reserve(end - p);
    for (;;) {
        if (state == SHIFT_ASCII) {
            p = copy_to_byte(p, end, ESC, o);
        } else {
            for (;;) {
#if defined(BIG5CNS_HAVE_VECTOR_CODE)
                if (vector && scalar_pairs == 0) {
                    // Pairs and plane designators, up to another unit.
                    CNSRun run = cns_run_x16(plane, p, end, o);
                    // A pair outside the rows at once: then not again at
                    // every pair.
                    if (run.in == p && end - p >= CNS_RUN_READS && *p != ESC) scalar_pairs = 16;
                    p = run.in;
                    o = run.big5;
                    plane = run.plane;
                    state = shift_of_plane(plane);
                }
                scalar_pairs -= scalar_pairs > 0;
#endif
                if (end - p < 2 || *p == ESC) break;
                Big5Code big5 = cns_to_big5(plane, p[0], p[1]);
                o[0] = big5[0];
                o[1] = big5[1];
                o += 2;
                p += 2;
            }
        }
        if (p == end || *p != ESC) break;
        int shift = designator_at(p, end);
        if (shift == SHIFT_INVALID) break; // for get_shift
        p += DESIGNATORS[shift].size;
        state = shift;
        plane = plane_of_shift(shift);
    }
    io::out.commit(o);
    io::in.skip_to(p);
#else
    (void)state, (void)plane;
#endif
}

} // namespace

int main(int, char** argv) {
    io::start(argv, "cnstobig5");
    int state = SHIFT_ASCII;
    std::uint8_t cns[3] = {CNS_PLANE1, 0, 0}; // plane byte follows the state
    for (;;) {
        convert_buffered(state, cns[0]);
        int c = io::in.get();
        if (c == io::END) break;
        if (c == ESC) {
            int shift = get_shift();
            if (shift == SHIFT_INVALID) {
                io::complain("invalid escape sequence");
            } else {
                state = shift;
                cns[0] = plane_of_shift(shift);
            }
            continue;
        }
        if (state == SHIFT_ASCII) {
            io::out.put(static_cast<std::uint8_t>(c));
            continue;
        }
        int column = io::in.get();
        if (column == io::END) {
            io::complain("incomplete hanzi");
            break;
        }
        cns[1] = static_cast<std::uint8_t>(c);
        cns[2] = static_cast<std::uint8_t>(column);
        std::uint8_t big5[2];
        CNStoBig5(big5, cns);
        io::out.put(big5[0]);
        io::out.put(big5[1]);
    }
    return io::finish();
}
