// SPDX-License-Identifier: BSD-2-Clause
// The C interface driven by random sequences of calls on two streams:
// init with any direction, convert and finish into any room, copies,
// damaged bytes, NULLs, SIZE_MAX. Nothing may crash or trip a sanitizer,
// and a stream that was only used as documented gives, for each text, the
// byte loop's bytes and faults for that text at once.
#include "big5cns.h"
#include "big5tocns_stream.h"
#include "cnstobig5_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace big5cns;
using detail::Result;
using detail::Status;

namespace {

using Faults = std::vector<std::pair<std::int32_t, std::uint64_t>>;

// What a text gives through the byte loop, all at once.
template <class Converter> void byte_loop(const std::string& in, std::string& out, Faults& faults) {
    Converter c(Isa::byte_loop);
    std::vector<std::uint8_t> buf(4 * in.size() + 64);
    auto p = reinterpret_cast<const std::uint8_t*>(in.data());
    std::size_t at = 0, left = in.size();
    for (;;) {
        Result r = left ? c.convert(p + in.size() - left, left, buf.data() + at, buf.size() - at)
                        : c.finish(buf.data() + at, buf.size() - at);
        at += r.given, left -= r.taken;
        if (r.status == Status::fault) faults.emplace_back(int(c.fault().kind), c.fault().position);
        if (r.status == Status::ok && left == 0 && r.taken == 0) break;
    }
    out.assign(reinterpret_cast<const char*>(buf.data()), at);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_capi: %s\n", what);
    std::abort();
}

// A stream, and what is known of it: checked while it is used only as
// documented, from its init on.
struct Slot {
    big5cns_stream s;
    bool checked = false;
    big5cns_direction direction = 0;
    bool finishing = false;
    bool held_output = false; // the last call gave output_full
    std::string in, out;      // of the current text
    Faults faults;

    void end_of_text() {
        std::string want;
        Faults want_faults;
        if (direction == BIG5CNS_BIG5_TO_CNS)
            byte_loop<Big5toCNSConverter>(in, want, want_faults);
        else
            byte_loop<CNStoBig5Converter>(in, want, want_faults);
        if (want != out) fail("a text's bytes differ from the byte loop's");
        if (want_faults != faults) fail("a text's faults differ from the byte loop's");
        one_call(want, want_faults);
        in.clear(), out.clear(), faults.clear();
        finishing = false;
    }

    // The same text in one call, into a buffer of the bound and into one
    // a byte too small: the bound covers it, and the bytes and faults are
    // the stream's.
    void one_call(const std::string& want, const Faults& want_faults) const {
        const std::size_t bound = big5cns_output_bound(direction, in.size());
        if (want.size() > bound) fail("a text's output is larger than the bound");
        std::vector<unsigned char> buf(bound + 1);
        for (std::size_t room : {bound, want.size() ? want.size() - 1 : 0}) {
            big5cns_result r;
            const big5cns_status st =
                big5cns_convert_buffer(direction, reinterpret_cast<const unsigned char*>(in.data()),
                                       in.size(), buf.data(), room, &r);
            const bool fits = room >= want.size();
            if (st != (!fits                 ? BIG5CNS_OUTPUT_FULL
                       : want_faults.empty() ? BIG5CNS_OK
                                             : BIG5CNS_FAULT))
                fail("one call: status");
            if (r.needed != want.size() || r.written != (fits ? want.size() : room) ||
                std::memcmp(buf.data(), want.data(), r.written) != 0)
                fail("one call: bytes");
            if (r.faults != want_faults.size() ||
                (!want_faults.empty() && (r.first_fault.kind != want_faults[0].first ||
                                          r.first_fault.offset != want_faults[0].second)))
                fail("one call: faults");
        }
    }
};

// The fuzzer's bytes, read as the calls' arguments.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    std::uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    std::string bytes(std::size_t n) {
        n = n < left ? n : left;
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
        return s;
    }
};

std::size_t room_of(std::uint8_t b) {
    return b == 0xFF ? SIZE_MAX : b % 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    Slot slots[2];
    std::vector<unsigned char> buf(4096); // larger than any room but SIZE_MAX needs
    for (Slot& slot : slots) std::memset(&slot.s, 0, sizeof slot.s);
    while (r.left > 0) {
        const std::uint8_t op = r.byte();
        Slot& a = slots[op >> 7];
        Slot& b = slots[(op >> 7) ^ 1];
        unsigned char* o = buf.data();
        switch (op % 8) {
        case 0: { // init, with a direction that may be unknown
            const std::uint8_t d = r.byte();
            const big5cns_direction direction = d < 200 ? d % 2 : d;
            const big5cns_status st = big5cns_init(&a.s, direction);
            if (st != (direction <= 1 ? BIG5CNS_OK : BIG5CNS_INVALID_CALL)) fail("init");
            const big5cns_stream started = a.s;
            a = Slot{};
            a.s = started;
            a.checked = direction <= 1;
            a.direction = direction;
            break;
        }
        case 1:
        case 2: { // convert a chunk, into some room
            const std::string chunk = r.bytes(r.byte() % 40);
            std::size_t room = room_of(r.byte());
            const unsigned char* in =
                chunk.empty() && (op & 8) ? nullptr : (const unsigned char*)chunk.data();
            std::size_t in_left = chunk.size();
            unsigned char* out = room == 0 && (op & 16) ? nullptr : o;
            const big5cns_status st = big5cns_convert(&a.s, &in, &in_left, &out, &room);
            if (st < BIG5CNS_OK || st > BIG5CNS_INVALID_CALL) fail("convert: status");
            if (!a.checked) break;
            if (st == BIG5CNS_INVALID_CALL) {
                if (!a.finishing) fail("convert refused a stream used as documented");
                break;
            }
            if (a.finishing) fail("convert while finishing was not refused");
            if (st == BIG5CNS_OK && in_left != 0) fail("convert: ok with input left");
            a.in += chunk.substr(0, chunk.size() - in_left);
            if (out) a.out.append(reinterpret_cast<const char*>(o), std::size_t(out - o));
            if (out && !a.held_output &&
                std::size_t(out - o) > big5cns_output_bound(a.direction, chunk.size() - in_left))
                fail("a call gave more than the bound");
            a.held_output = st == BIG5CNS_OUTPUT_FULL;
            if (st == BIG5CNS_FAULT) {
                const big5cns_fault f = big5cns_last_fault(&a.s);
                a.faults.emplace_back(f.kind, f.offset);
            } else if (big5cns_last_fault(&a.s).kind != BIG5CNS_NO_FAULT) {
                fail("a fault left after a call that reported none");
            }
            break;
        }
        case 3: { // finish, or convert with no input, into some room
            std::size_t room = room_of(r.byte());
            unsigned char* out = room == 0 && (op & 16) ? nullptr : o;
            const big5cns_status st = (op & 8)
                                          ? big5cns_convert(&a.s, nullptr, nullptr, &out, &room)
                                          : big5cns_finish(&a.s, &out, &room);
            if (st < BIG5CNS_OK || st > BIG5CNS_INVALID_CALL) fail("finish: status");
            if (!a.checked) break;
            if (!out && !(op & 8)) { // finish with a null output and no room
                if (st == BIG5CNS_INVALID_CALL) fail("finish refused an empty output");
            }
            if (!out && (op & 8)) { // convert(NULL) with no output: starts again
                if (st != BIG5CNS_OK) fail("convert(NULL) with no output");
                a.in.clear(), a.out.clear(), a.faults.clear();
                a.finishing = false;
                break;
            }
            if (st == BIG5CNS_INVALID_CALL) fail("finish refused a stream used as documented");
            if (out) a.out.append(reinterpret_cast<const char*>(o), std::size_t(out - o));
            if (st == BIG5CNS_FAULT) {
                const big5cns_fault f = big5cns_last_fault(&a.s);
                a.faults.emplace_back(f.kind, f.offset);
            }
            a.held_output = st == BIG5CNS_OUTPUT_FULL;
            a.finishing = st != BIG5CNS_OK;
            if (st == BIG5CNS_OK) a.end_of_text();
            break;
        }
        case 4: // a copy goes on as the original would
            b = a;
            break;
        case 5: { // a byte written over
            const std::uint8_t at = r.byte(), value = r.byte();
            a.s.opaque.bytes[at % sizeof a.s.opaque.bytes] = value;
            a.checked = false;
            break;
        }
        case 6: { // calls that must be refused, and faults of any value
            std::size_t room = 8, left = 1;
            const unsigned char* in = buf.data();
            unsigned char* out = o;
            if (big5cns_convert(nullptr, &in, &left, &out, &room) != BIG5CNS_INVALID_CALL ||
                big5cns_finish(nullptr, &out, &room) != BIG5CNS_INVALID_CALL ||
                big5cns_convert(&a.s, &in, nullptr, &out, &room) != BIG5CNS_INVALID_CALL ||
                big5cns_convert(&a.s, &in, &left, nullptr, &room) != BIG5CNS_INVALID_CALL ||
                big5cns_finish(&a.s, &out, nullptr) != BIG5CNS_INVALID_CALL)
                fail("a NULL argument was not refused");
            std::int32_t kind;
            const std::string k = r.bytes(4);
            std::memcpy(&kind, (k + std::string(4, '\0')).data(), 4);
            if (!big5cns_fault_message(kind)) fail("no fault message");
            (void)big5cns_last_fault(&a.s);
            break;
        }
        default: // the end of the text, all at once
            if (!a.checked) break;
            for (;;) {
                std::size_t room = buf.size();
                unsigned char* out = o;
                const big5cns_status st = big5cns_finish(&a.s, &out, &room);
                a.out.append(reinterpret_cast<const char*>(o), std::size_t(out - o));
                if (st == BIG5CNS_FAULT) {
                    const big5cns_fault f = big5cns_last_fault(&a.s);
                    a.faults.emplace_back(f.kind, f.offset);
                }
                if (st == BIG5CNS_OK) break;
                if (st == BIG5CNS_INVALID_CALL) fail("finish refused");
            }
            a.end_of_text();
        }
    }
    return 0;
}
