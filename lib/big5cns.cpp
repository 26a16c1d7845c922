// SPDX-License-Identifier: BSD-2-Clause
// The C interface over the two stream converters. Every call checks what
// it is given before it uses it, since a C caller's stream may never have
// been started, or may have been written over.
#include "big5cns.h"

#include "big5tocns_stream.h"
#include "cnstobig5_stream.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace big5cns {
namespace {

using detail::Fault;
using detail::FaultKind;
using detail::Result;
using detail::Status;

// The converters' answers are those of the C interface, value for value.
static_assert(static_cast<big5cns_status>(Status::ok) == BIG5CNS_OK &&
              static_cast<big5cns_status>(Status::output_full) == BIG5CNS_OUTPUT_FULL &&
              static_cast<big5cns_status>(Status::fault) == BIG5CNS_FAULT);
static_assert(static_cast<big5cns_fault_kind>(FaultKind::none) == BIG5CNS_NO_FAULT &&
              static_cast<big5cns_fault_kind>(FaultKind::incomplete_hanzi) ==
                  BIG5CNS_INCOMPLETE_HANZI &&
              static_cast<big5cns_fault_kind>(FaultKind::invalid_escape) == BIG5CNS_INVALID_ESCAPE);

big5cns_status status_of(Status s) {
    return static_cast<big5cns_status>(s);
}

big5cns_fault fault_of(const Fault& f) {
    return {static_cast<big5cns_fault_kind>(f.kind), 0, f.position};
}

// Which way a started stream converts; any other value of the tag is a
// stream that was not started, or was damaged.
constexpr std::uint32_t BIG5_TO_CNS_TAG = 0x42354353; // "B5CS"
constexpr std::uint32_t CNS_TO_BIG5_TAG = 0x43534235; // "CSB5"

// What a big5cns_stream holds: its tag, whether finish has begun, and that
// direction's converter. Nothing in it points into itself, so a copy goes
// on as the original would.
struct State {
    std::uint32_t tag;
    std::uint8_t finishing; // finish has been called and has not yet given ok
    alignas(Big5toCNSConverter) alignas(CNStoBig5Converter) unsigned char object
        [sizeof(Big5toCNSConverter) > sizeof(CNStoBig5Converter) ? sizeof(Big5toCNSConverter)
                                                                 : sizeof(CNStoBig5Converter)];

    Big5toCNSConverter& to_cns() {
        return *std::launder(reinterpret_cast<Big5toCNSConverter*>(object));
    }
    CNStoBig5Converter& to_big5() {
        return *std::launder(reinterpret_cast<CNStoBig5Converter*>(object));
    }

    // Calls f with this direction's converter.
    template <class F> decltype(auto) visit(F f) {
        if (tag == CNS_TO_BIG5_TAG) return f(to_big5());
        return f(to_cns());
    }

    // The start of a text.
    void start(std::uint32_t direction_tag) {
        tag = direction_tag;
        finishing = 0;
        if (tag == CNS_TO_BIG5_TAG)
            ::new (static_cast<void*>(object)) CNStoBig5Converter();
        else
            ::new (static_cast<void*>(object)) Big5toCNSConverter();
    }

    // Calls f with this direction's converter where calls may use the
    // stream, else refuses: the direction found once for the checks and
    // the call, as every call of an embedder's loop pays it.
    template <class F> big5cns_status if_usable(F f) {
        if (finishing > 1) return BIG5CNS_INVALID_CALL;
        if (tag == BIG5_TO_CNS_TAG) return to_cns().intact() ? f(to_cns()) : BIG5CNS_INVALID_CALL;
        if (tag == CNS_TO_BIG5_TAG) return to_big5().intact() ? f(to_big5()) : BIG5CNS_INVALID_CALL;
        return BIG5CNS_INVALID_CALL;
    }

    bool intact() {
        return if_usable([](auto&) { return BIG5CNS_OK; }) == BIG5CNS_OK;
    }
};

static_assert(sizeof(State) <= sizeof(big5cns_stream::opaque), "big5cns_stream too small");
static_assert(alignof(State) <= alignof(big5cns_stream), "big5cns_stream not aligned enough");
static_assert(std::is_trivially_copyable_v<Big5toCNSConverter> &&
                  std::is_trivially_copyable_v<CNStoBig5Converter>,
              "a stream is copied and dropped as bytes");
static_assert(sizeof(big5cns_fault) == 16 && offsetof(big5cns_fault, offset) == 8);

State* state_of(const big5cns_stream* stream) {
    return std::launder(reinterpret_cast<State*>(const_cast<unsigned char*>(stream->opaque.bytes)));
}

// The stream's state if calls may use it; nullptr if they are refused.
State* usable(const big5cns_stream* stream) {
    if (!stream) return nullptr;
    State* s = state_of(stream);
    return s->intact() ? s : nullptr;
}

// A span's size as far as its end can be reached without wrapping: a
// caller may give SIZE_MAX for "room enough".
std::size_t reachable(const void* p, std::size_t n) {
    // Both in the lower half of the addresses: p + n cannot wrap. One
    // test at each call for the spans that callers give.
    if ((reinterpret_cast<std::uintptr_t>(p) | n) <= PTRDIFF_MAX) return n;
    const std::uintptr_t left = UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(p);
    const std::size_t most = PTRDIFF_MAX < left ? PTRDIFF_MAX : left;
    return n < most ? n : most;
}

big5cns_status finish(State& s, unsigned char** out, std::size_t* out_left) {
    const Result r = s.visit([&](auto& c) { return c.finish(*out, reachable(*out, *out_left)); });
    *out += r.given;
    *out_left -= r.given;
    if (r.status == Status::ok)
        s.start(s.tag); // a new text, exactly as from big5cns_init
    else
        s.finishing = 1;
    return status_of(r.status);
}

// Refuses a call on a usable stream: nothing changes but the last fault,
// which is none after any call that does not report one.
big5cns_status refuse(State& s) {
    s.visit([](auto& c) { c.clear_fault(); });
    return BIG5CNS_INVALID_CALL;
}

// An output span: a place for its pointer and size, and a pointer that is
// null only when there is no room.
bool valid_span(unsigned char* const* p, const std::size_t* n) {
    return p && n && (*p || *n == 0);
}

// The tag of a direction, or 0 for an unknown one.
std::uint32_t tag_of(big5cns_direction direction) {
    return direction == BIG5CNS_BIG5_TO_CNS   ? BIG5_TO_CNS_TAG
           : direction == BIG5CNS_CNS_TO_BIG5 ? CNS_TO_BIG5_TAG
                                              : 0;
}

// What a stream gives for in one call and a finish, the output written to
// out as far as it goes and counted past it.
big5cns_status convert_whole(State& s, const std::uint8_t* in, std::size_t in_size,
                             std::uint8_t* out, std::size_t out_size, big5cns_result& result) {
    std::uint8_t spill[4096]; // where the output past out goes, to be counted
    std::uint8_t* o = out;
    std::size_t room = out_size;
    bool finishing = false, full = false;
    for (;;) {
        const Result r = s.visit([&](auto& c) {
            return finishing ? c.finish(o, room) : c.convert(in, in_size, o, room);
        });
        in += r.taken;
        in_size -= r.taken;
        o += r.given;
        room -= r.given;
        result.needed += r.given;
        if (!full) result.written += r.given;
        if (r.status == Status::output_full) {
            full = true;
            o = spill;
            room = sizeof spill;
        } else if (r.status == Status::fault) {
            const Fault f = s.visit([](auto& c) { return c.fault(); });
            if (result.faults++ == 0) result.first_fault = fault_of(f);
        } else if (finishing) {
            break;
        } else {
            finishing = true;
        }
    }
    // The sizes say whether it all fitted.
    return result.needed > out_size ? BIG5CNS_OUTPUT_FULL
           : result.faults          ? BIG5CNS_FAULT
                                    : BIG5CNS_OK;
}

} // namespace
} // namespace big5cns

using namespace big5cns;

extern "C" {

const char* big5cns_version(void) {
    return BIG5CNS_VERSION;
}

uint32_t big5cns_version_number(void) {
    return BIG5CNS_VERSION_NUMBER;
}

const char* big5cns_fault_message(big5cns_fault_kind kind) {
    return detail::message_of(static_cast<FaultKind>(kind));
}

size_t big5cns_output_bound(big5cns_direction direction, size_t in_size) {
    if (!tag_of(direction)) return 0;
    if (direction == BIG5CNS_CNS_TO_BIG5)
        return in_size == SIZE_MAX ? 0 : BIG5CNS_OUTPUT_BOUND(BIG5CNS_CNS_TO_BIG5, in_size);
    if (in_size / 3 > (SIZE_MAX - 11) / 10) return 0;
    return BIG5CNS_OUTPUT_BOUND(BIG5CNS_BIG5_TO_CNS, in_size);
}

big5cns_status big5cns_convert_buffer(big5cns_direction direction, const unsigned char* in,
                                      size_t in_size, unsigned char* out, size_t out_size,
                                      big5cns_result* result) {
    if (!result) return BIG5CNS_INVALID_CALL;
    *result = big5cns_result{};
    if (!tag_of(direction) || (!in && in_size > 0) || (!out && out_size > 0))
        return BIG5CNS_INVALID_CALL;
    State s;
    s.start(tag_of(direction));
    return convert_whole(s, in, reachable(in, in_size), out, reachable(out, out_size), *result);
}

big5cns_status big5cns_init(big5cns_stream* stream, big5cns_direction direction) {
    if (!stream) return BIG5CNS_INVALID_CALL;
    State* s = ::new (static_cast<void*>(stream->opaque.bytes)) State;
    s->tag = tag_of(direction); // 0: refused from now on
    if (!s->tag) return BIG5CNS_INVALID_CALL;
    s->start(s->tag);
    return BIG5CNS_OK;
}

big5cns_status big5cns_convert(big5cns_stream* stream, const unsigned char** in, size_t* in_left,
                               unsigned char** out, size_t* out_left) {
    if (!stream) return BIG5CNS_INVALID_CALL;
    State& s = *state_of(stream);
    return s.if_usable([&](auto& c) -> big5cns_status {
        if (!in) { // as iconv: flush into the output if there is one, else start again
            if (out && *out)
                return valid_span(out, out_left) ? finish(s, out, out_left) : refuse(s);
            s.start(s.tag);
            return BIG5CNS_OK;
        }
        if (!in_left || (!*in && *in_left > 0) || !valid_span(out, out_left) || s.finishing)
            return refuse(s);
        const Result r = c.convert(*in, reachable(*in, *in_left), *out, reachable(*out, *out_left));
        *in += r.taken;
        *in_left -= r.taken;
        *out += r.given;
        *out_left -= r.given;
        return status_of(r.status);
    });
}

big5cns_status big5cns_finish(big5cns_stream* stream, unsigned char** out, size_t* out_left) {
    State* s = usable(stream);
    if (!s) return BIG5CNS_INVALID_CALL;
    return valid_span(out, out_left) ? finish(*s, out, out_left) : refuse(*s);
}

big5cns_fault big5cns_last_fault(const big5cns_stream* stream) {
    State* s = usable(stream);
    if (!s) return {BIG5CNS_NO_FAULT, 0, 0};
    return fault_of(s->visit([](auto& c) { return c.fault(); }));
}

} // extern "C"
