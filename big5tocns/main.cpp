// big5tocns: Big5 text on standard input, the 7-bit CNS text stream on
// standard output.
#include "big5cns/big5tocns.h"
#include "big5cns/big5tocns_vector.h"
#include "big5cns/byteio.h"
#include "big5cns/codespace.h"
#include "big5cns/cpu.h"
#include "big5cns/scan.h"

#include <algorithm>
#include <cstring>

using namespace big5cns;

namespace {

// Room shift_to needs at its cursor: it always stores four bytes.
constexpr std::size_t DESIGNATOR_ROOM = 4;

// Writes the designator of state at o unless output_state is state already,
// then makes it so; gives the cursor after what it kept. Branch-free, since
// random text changes plane at every other character: the designator is
// always stored, and the cursor moves past it only on a change.
std::uint8_t* shift_to(int state, int& output_state, std::uint8_t* o) {
    const Designator& d = DESIGNATORS[state];
    std::memcpy(o, d.bytes, DESIGNATOR_ROOM);
    std::size_t kept = d.size & (0 - static_cast<std::size_t>(state != output_state)); // no branch
    output_state = state;
    return o + kept;
}

std::uint8_t* put_cns(const std::uint8_t cns[3], int& output_state, std::uint8_t* o) {
    o = shift_to(shift_of_plane(cns[0]), output_state, o);
    o[0] = cns[1];
    o[1] = cns[2];
    return o + 2;
}

#if defined(BIG5CNS_HAVE_VECTOR_CODE) && !defined(BIG5CNS_PLAIN_PATH_ONLY)
constexpr std::size_t BLOCK = 32; // bytes of 16 Big5 codes

// The leading codes of the next 16 by the vector mapping; gives how many.
// Codes all of one plane, as in most text, are copied together after one
// designator at most; otherwise each code gets its designator as needed.
// Stores up to 104 bytes at o.
std::size_t put_block(const std::uint8_t* p, int& output_state, std::uint8_t*& o) {
    std::uint8_t row_column[BLOCK];
    std::uint32_t planes;
    const std::size_t n = big5_to_cns_x16(p, row_column, &planes);
    const std::uint32_t taken = (1u << n) - 1;
    const std::uint32_t plane2 = planes & taken; // not reloaded after each store through o
    if (n > 0 && (plane2 == 0 || plane2 == taken)) {
        o = shift_to(plane2 ? SHIFT_PLANE2 : SHIFT_PLANE1, output_state, o);
        std::memcpy(o, row_column, BLOCK);
        o += 2 * n;
        return n;
    }
    // Four at a time, then one at a time.
    const std::size_t groups = n / 4;
    if (groups > 0) {
        const std::uint32_t before =
            output_state == SHIFT_ASCII ? ~plane2 & 1 : output_state == SHIFT_PLANE2;
        o = put_designated(row_column, plane2, groups, before, o);
        output_state = SHIFT_PLANE1 + (plane2 >> (4 * groups - 1) & 1);
    }
    for (std::size_t k = 4 * groups; k < n; ++k) {
        o = shift_to(SHIFT_PLANE1 + ((plane2 >> k) & 1), output_state, o);
        std::memcpy(o, row_column + 2 * k, 2); // one load and store a code
        o += 2;
    }
    return n;
}
#endif

// The bulk path: converts the whole characters already buffered, straight
// from the input buffer to the output buffer, and leaves a lead byte whose
// trail has not arrived to the loop in main. The loop in main defines the
// behaviour; this must give the same bytes.
void convert_buffered(int& output_state) {
#if !defined(BIG5CNS_PLAIN_PATH_ONLY)
    constexpr std::size_t SLICE = 16 * 1024;
    constexpr std::size_t WORST = 4; // ESC ( B before each ASCII byte
    int state = output_state;        // a local stays in a register
#if defined(BIG5CNS_HAVE_VECTOR_CODE)
    const bool vector = have_avx2();
#endif
    const std::uint8_t* p = io::in.buffered();
    const std::uint8_t* const end = io::in.buffered_end();
    bool trail_pending = false; // a lead byte is the last one buffered
    while (p < end && !trail_pending) {
        const std::uint8_t* stop = p + std::min<std::size_t>(end - p, SLICE);
        // Output is at most 4 bytes an input byte before stop, and a block
        // begun there stores at most 104 bytes.
        std::uint8_t* o = io::out.reserve(WORST * (stop - p) + 128);
        while (p < stop) {
            if (*p < 0x80) {
                o = shift_to(SHIFT_ASCII, state, o);
                p = copy_to_high_bit(p, stop, o);
            } else if (end - p >= 2) {
#if defined(BIG5CNS_HAVE_VECTOR_CODE)
                if (vector && end - p >= 32) {
                    if (std::size_t n = put_block(p, state, o)) {
                        p += 2 * n;
                        continue;
                    }
                }
#endif
                CNSCode cns = big5_to_cns(p[0], p[1]);
                o = put_cns(cns.data(), state, o);
                p += 2;
            } else {
                trail_pending = true;
                break;
            }
        }
        io::out.commit(o);
    }
    io::in.skip_to(p);
    output_state = state;
#else
    (void)output_state;
#endif
}

} // namespace

int main(int, char** argv) {
    io::start(argv, "big5tocns");
    int output_state = SHIFT_ASCII; // the state of the last designator written
    for (;;) {
        convert_buffered(output_state);
        int b = io::in.get();
        if (b == io::END) break;
        if (b < 0x80) {
            std::uint8_t* o = shift_to(SHIFT_ASCII, output_state, io::out.reserve(4));
            *o++ = static_cast<std::uint8_t>(b);
            io::out.commit(o);
            continue;
        }
        int t = io::in.get();
        if (t == io::END) {
            io::complain("incomplete hanzi");
            break;
        }
        const std::uint8_t big5[2] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(t)};
        std::uint8_t cns[3];
        Big5toCNS(cns, big5);
        io::out.commit(put_cns(cns, output_state, io::out.reserve(6)));
    }
    io::out.commit(shift_to(SHIFT_ASCII, output_state, io::out.reserve(DESIGNATOR_ROOM)));
    return io::finish();
}
