// SPDX-License-Identifier: BSD-2-Clause
// big5tocns on arbitrary bytes: the same result whole and in chunks, and a
// well-formed stream, checked in step with the input.
#include "big5tocns.h"
#include "fuzz_support.h"

using namespace big5cns;

namespace {

// Walks input and output together: the writer's designators only at a
// change of state, never two in a row, none at the start; every ASCII
// byte in ASCII state and in order; the end in ASCII state.
void check_stream(const std::string& in, const test::Captured& r) {
    const std::string& out = r.out;
    std::size_t q = 0;
    ShiftState state = SHIFT_ASCII;
    bool after_designator = false;
    auto designate = [&](ShiftState to) {
        if (to == state) return;
        if (after_designator) fuzz::fail("two designators in a row");
        const Designator& d = DESIGNATORS[to];
        if (out.compare(q, d.size, reinterpret_cast<const char*>(d.bytes), d.size) != 0)
            fuzz::fail("designator missing at a change of state");
        q += d.size;
        state = to;
        after_designator = true;
    };
    for (std::size_t k = 0; k < in.size(); ++k) {
        auto b = static_cast<std::uint8_t>(in[k]);
        if (b < 0x80) {
            designate(SHIFT_ASCII);
            if (q >= out.size() || out[q] != in[k]) fuzz::fail("ASCII byte lost or moved");
            ++q;
        } else if (k + 1 == in.size()) {
            if (r.err != "prog: incomplete hanzi\n") fuzz::fail("no message for a lone lead byte");
        } else {
            CNSCode c = Big5toCNS(b, static_cast<std::uint8_t>(in[++k]));
            designate(shift_of_plane(c[0]));
            if (out.compare(q, 2, reinterpret_cast<const char*>(&c[1]), 2) != 0)
                fuzz::fail("wrong row and column");
            q += 2;
        }
        after_designator = false;
    }
    designate(SHIFT_ASCII);
    if (q != out.size()) fuzz::fail("bytes after the end");
    if (r.status != 0) fuzz::fail("status");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    test::Captured whole = fuzz::run_whole<Big5toCNSConverter>(in);
    check_stream(in, whole);
    fuzz::same(whole, fuzz::run_chunked<Big5toCNSConverter>(in), "whole and chunked differ");
    return 0;
}
