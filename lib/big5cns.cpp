// SPDX-License-Identifier: BSD-2-Clause
// The C interface over the two stream converters.
#include "big5cns.h"

#include "big5cns/big5tocns_stream.h"
#include "big5cns/cnstobig5_stream.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace big5cns {
namespace {

// What a big5cns_stream holds: the direction, and that direction's object.
struct State {
    big5cns_direction direction;
    alignas(Big5toCNSStream) alignas(
        CNStoBig5Stream) unsigned char object[sizeof(Big5toCNSStream) > sizeof(CNStoBig5Stream)
                                                  ? sizeof(Big5toCNSStream)
                                                  : sizeof(CNStoBig5Stream)];

    // Calls f with this direction's stream.
    template <class F> decltype(auto) visit(F f) {
        if (direction == BIG5CNS_CNS_TO_BIG5)
            return f(*std::launder(reinterpret_cast<CNStoBig5Stream*>(object)));
        return f(*std::launder(reinterpret_cast<Big5toCNSStream*>(object)));
    }
};

static_assert(sizeof(State) <= sizeof(big5cns_stream::opaque), "big5cns_stream too small");
static_assert(alignof(State) <= alignof(big5cns_stream), "big5cns_stream not aligned enough");
static_assert(std::is_trivially_destructible_v<Big5toCNSStream> &&
                  std::is_trivially_destructible_v<CNStoBig5Stream>,
              "a stream is dropped without a call");
static_assert(static_cast<int>(FaultKind::incomplete_hanzi) == BIG5CNS_INCOMPLETE_HANZI &&
              static_cast<int>(FaultKind::invalid_escape) == BIG5CNS_INVALID_ESCAPE);

State* state_of(const big5cns_stream* stream) {
    return std::launder(reinterpret_cast<State*>(const_cast<unsigned char*>(stream->opaque.bytes)));
}

big5cns_status status_of(Status status) {
    switch (status) {
    case Status::ok: return BIG5CNS_OK;
    case Status::output_full: return BIG5CNS_OUTPUT_FULL;
    default: return BIG5CNS_FAULT;
    }
}

// Moves the caller's pointers and counts on by what the call did.
big5cns_status advance(Result r, const unsigned char** in, std::size_t* in_left,
                       unsigned char** out, std::size_t* out_left) {
    if (in) {
        *in += r.taken;
        *in_left -= r.taken;
    }
    *out += r.given;
    *out_left -= r.given;
    return status_of(r.status);
}

} // namespace
} // namespace big5cns

using namespace big5cns;

extern "C" {

const char* big5cns_version(void) {
    return BIG5CNS_VERSION;
}

void big5cns_init(big5cns_stream* stream, big5cns_direction direction) {
    State* s = ::new (static_cast<void*>(stream->opaque.bytes)) State;
    s->direction = direction;
    if (direction == BIG5CNS_CNS_TO_BIG5)
        ::new (static_cast<void*>(s->object)) CNStoBig5Stream();
    else
        ::new (static_cast<void*>(s->object)) Big5toCNSStream();
}

big5cns_status big5cns_convert(big5cns_stream* stream, const unsigned char** in, size_t* in_left,
                               unsigned char** out, size_t* out_left) {
    Result r =
        state_of(stream)->visit([&](auto& s) { return s.convert(*in, *in_left, *out, *out_left); });
    return advance(r, in, in_left, out, out_left);
}

big5cns_status big5cns_finish(big5cns_stream* stream, unsigned char** out, size_t* out_left) {
    Result r = state_of(stream)->visit([&](auto& s) { return s.finish(*out, *out_left); });
    return advance(r, nullptr, nullptr, out, out_left);
}

big5cns_fault big5cns_last_fault(const big5cns_stream* stream) {
    Fault f = state_of(stream)->visit([](auto& s) { return s.fault(); });
    return {static_cast<big5cns_fault_kind>(f.kind), f.offset};
}

const char* big5cns_fault_message(big5cns_fault_kind kind) {
    return fault_message(static_cast<FaultKind>(kind));
}

} // extern "C"
