// SPDX-License-Identifier: BSD-2-Clause
// What the stream converters of both directions share: what a call says,
// which code path they run, and the bytes of a unit that did not fit.
// Their own types, not the public interface's: lib/big5cns.cpp maps these
// to it.
#ifndef BIG5CNS_CONVERTER_H
#define BIG5CNS_CONVERTER_H

#include "codespace.h"
#include "cpu.h"
#include "designators.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace big5cns {

// The code paths a stream runs, in order of speed. byte_loop is the loop
// a unit at a time alone, which defines the behaviour; plain adds the bulk
// loops that copy ASCII runs and convert pair by pair, which run anywhere;
// avx2 and avx512 add the kernels of their instruction set. Each gives the
// same bytes.
enum class Isa : std::uint8_t { byte_loop, plain, avx2, avx512 };

namespace detail {
// One more than the fastest path that this processor runs, once known, 0
// before: each path's features include those of the paths below it, so
// one compare answers for any path, at every call on a stream.
extern std::atomic<std::uint8_t> paths_run;
std::uint8_t find_paths_run() noexcept;
} // namespace detail

// Whether this processor runs isa (see cpu.h); false for a value that
// names no path.
inline bool processor_runs(Isa isa) noexcept {
    std::uint8_t n = detail::paths_run.load(std::memory_order_relaxed);
    if (n == 0) [[unlikely]]
        n = detail::find_paths_run();
    return static_cast<std::uint8_t>(isa) < n;
}

// The fastest path that this processor runs, capped by the environment
// variable BIG5CNS_ISA (plain, avx2 or avx512; another value is ignored),
// which is read at the first call only.
Isa best_isa() noexcept;

// The path that a stream asked for isa runs: isa, or the fastest below it
// that the processor has.
Isa isa_within(Isa isa) noexcept;

// The name of a path, as BIG5CNS_ISA spells it ("byte loop" for the loop
// alone).
const char* name_of(Isa isa) noexcept;

namespace detail {

// How a call ended.
enum class Status : std::int32_t {
    ok = 0,          // all the input taken, and all that its whole units give given
    output_full = 1, // the output room is used up; call again with more
    fault = 2,       // a fault of the input, fault() says what; call again
};

enum class FaultKind : std::int32_t {
    none = 0,
    incomplete_hanzi = 1, // the input ended after a lead byte or a row byte
    invalid_escape = 2,   // an ESC that begins no designator, or cut by the end
};

struct Fault {
    FaultKind kind = FaultKind::none;
    std::uint64_t position = 0; // of its first byte in the stream
};

// What one call did: input bytes taken, output bytes given.
struct Result {
    std::size_t taken;
    std::size_t given;
    Status status;
};

// The text of a fault, as the programs print it.
const char* message_of(FaultKind kind) noexcept;

// The one place where the path picks a direction's table of kernels: f
// called with Table<isa>, an empty type, for a table that this build has
// (X86_KERNELS, cpu.h), else with that of plain.
template <template <Isa> class Table, class F> decltype(auto) with_table(Isa isa, F f) {
    switch (isa) {
    case Isa::avx512:
        if constexpr (X86_KERNELS) return f(Table<Isa::avx512>{});
        break;
    case Isa::avx2:
        if constexpr (X86_KERNELS) return f(Table<Isa::avx2>{});
        break;
    case Isa::byte_loop: return f(Table<Isa::byte_loop>{});
    case Isa::plain: break;
    }
    return f(Table<Isa::plain>{});
}

// The bytes of a unit that did not fit in the caller's output span, handed
// out at the next call before anything else.
class Overflow {
  public:
    // The most bytes a unit gives, and so the most held.
    static constexpr std::size_t MOST = 8;

    bool empty() const noexcept { return at_ == size_; }

    // Whether what is held lies within the bytes.
    bool intact() const noexcept { return at_ <= size_ && size_ <= sizeof bytes_; }

    // Copies what fits to o; true if nothing is left over.
    bool drain(std::uint8_t*& o, const std::uint8_t* end) noexcept {
        if (empty()) return true; // as at most calls
        const std::size_t held = static_cast<std::size_t>(size_ - at_);
        const auto room = static_cast<std::size_t>(end - o);
        const std::size_t n = held < room ? held : room;
        copy_short(o, bytes_ + at_, n);
        o += n;
        at_ = static_cast<std::uint8_t>(at_ + n);
        return empty();
    }

    // The n bytes of a unit (n <= MOST) at o, keeping what does not fit.
    void put(const std::uint8_t* unit, std::size_t n, std::uint8_t*& o,
             const std::uint8_t* end) noexcept {
        std::size_t fit = static_cast<std::size_t>(end - o) < n ? end - o : n;
        copy_short(o, unit, fit); // o may be null, with no room
        o += fit;
        copy_short(bytes_, unit + fit, n - fit);
        at_ = 0;
        size_ = static_cast<std::uint8_t>(n - fit);
    }

    // The same for a unit in a whole buffer of the held bytes' size: one
    // fixed copy instead of two of a size known only here.
    void put(const std::uint8_t (&unit)[MOST], std::size_t n, std::uint8_t*& o,
             const std::uint8_t* end) noexcept {
        std::memcpy(bytes_, unit, sizeof bytes_);
        at_ = 0;
        size_ = static_cast<std::uint8_t>(n);
        drain(o, end);
    }

  private:
    // n <= MOST bytes from s to d, as two copies of a fixed size that may
    // overlap: a unit's few bytes cost no call into the C library.
    static void copy_short(std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
        if (n >= 4) {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        } else if (n >= 2) {
            std::memcpy(d, s, 2);
            std::memcpy(d + n - 2, s + n - 2, 2);
        } else if (n == 1) {
            *d = *s;
        }
    }

    std::uint8_t bytes_[MOST] = {};
    std::uint8_t at_ = 0;
    std::uint8_t size_ = 0;
};

// One call's spans: where each began and how far the call has come.
struct Call {
    const std::uint8_t* const in;
    const std::uint8_t* p;
    const std::uint8_t* const end;
    std::uint8_t* const out;
    std::uint8_t* o;
    const std::uint8_t* const out_end;

    Call(const std::uint8_t* in_, std::size_t in_size, std::uint8_t* out_,
         std::size_t out_size) noexcept
        : in(in_), p(in_), end(in_ + in_size), out(out_), o(out_), out_end(out_ + out_size) {}
};

// What the converters of both directions keep alike: the input taken
// before this call, the shift state, the kernels' instruction set, a unit
// that did not fit, the last fault.
// Each converter holds all its state between calls, allocates nothing, and
// gives the output of the whole input at once for any cutting of the input
// and of the output room.
class Converter {
  public:
    // The fault that the last call reported.
    Fault fault() const noexcept { return fault_; }

    // Forgets the last fault, as any call that reports none does.
    void clear_fault() noexcept { fault_ = Fault{}; }

    // The path asked for, within what the processor has.
    Isa isa() const noexcept { return isa_; }

    // The state of the last designator written (Big5 to CNS) or read.
    ShiftState shift_state() const noexcept { return state_; }

  protected:
    explicit Converter(Isa isa) noexcept : isa_(isa_within(isa)) {}

    // Starts a call: the last fault forgotten, then what did not fit at the
    // last call given first; false if that still does not fit.
    bool start_call(Call& c) noexcept {
        fault_ = Fault{};
        return overflow_.drain(c.o, c.out_end);
    }

    // How a call ends: the bytes taken count towards the position.
    Result end_call(const Call& c, Status status) noexcept {
        const auto taken = static_cast<std::size_t>(c.p - c.in);
        position_ += taken;
        return {taken, static_cast<std::size_t>(c.o - c.out), status};
    }

    // How a convert ends with all its input taken: ok only if nothing it
    // converted is still held back.
    Result end_convert(const Call& c) noexcept {
        return end_call(c, overflow_.empty() ? Status::ok : Status::output_full);
    }

    // How a finish ends, once all of the end is out: ok, or a fault for a
    // unit that the input left unfinished (a fault of kind none for none).
    Result end_finish(const Call& c, Fault unfinished) noexcept {
        if (unfinished.kind == FaultKind::none) return end_call(c, Status::ok);
        fault_ = unfinished;
        return end_call(c, Status::fault);
    }

    // The position in the stream of a byte of this call's input.
    std::uint64_t position_of(const Call& c, const std::uint8_t* at) const noexcept {
        return position_ + static_cast<std::size_t>(at - c.in);
    }

    // Whether what both directions keep holds values that the calls make.
    bool intact_common() const noexcept {
        return state_ >= SHIFT_ASCII && state_ <= SHIFT_PLANE2 && processor_runs(isa_) &&
               overflow_.intact() && fault_.kind >= FaultKind::none &&
               fault_.kind <= FaultKind::invalid_escape;
    }

    std::uint64_t position_ = 0;
    ShiftState state_ = SHIFT_ASCII;
    Isa isa_;
    Overflow overflow_;
    Fault fault_;
};

} // namespace detail

// A stream converter: what both directions keep, in detail::Converter, and
// what the direction keeps of a unit that waits for more input, in Pending.
// Each direction's file defines how the rest of a call goes, after what
// did not fit at the last call has been given, and what its Pending holds.
template <class Pending> class StreamConverter : public detail::Converter {
  public:
    explicit StreamConverter(Isa isa = best_isa()) noexcept : Converter(isa) {}

    // The path whose table of kernels the calls run, as the table names it.
    Isa table() const noexcept;

    // Converts as much of in as out has room for, writing nothing past the
    // bytes it gives. ok: all of in taken, and all that its whole units
    // give given.
    detail::Result convert(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                           std::size_t out_size) noexcept {
        // A full room takes nothing more where the input gives output at
        // once: where an embedder's loop fills it exactly, every other
        // call comes with none. What gives nothing yet, as a designator,
        // is taken as ever.
        if (out_size == 0 && in_size > 0 && pending_.gives_output(in, in_size, state_)) {
            clear_fault();
            return {0, 0, detail::Status::output_full};
        }
        detail::Call c(in, in_size, out, out_size);
        if (!start_call(c) ||
            (c.o == c.out_end && in_size > 0 && pending_.gives_output(in, in_size, state_)))
            return end_call(c, detail::Status::output_full);
        return convert_rest(c);
    }

    // Ends the stream: gives output_full until all of the end fits, then
    // fault once if a unit was left unfinished (it is dropped), and ok.
    detail::Result finish(std::uint8_t* out, std::size_t out_size) noexcept {
        detail::Call c(nullptr, 0, out, out_size);
        return start_call(c) ? finish_rest(c) : end_call(c, detail::Status::output_full);
    }

    // Whether the bytes, which may have been damaged, hold what calls make.
    bool intact() const noexcept { return intact_common() && pending_.intact(); }

  private:
    detail::Result convert_rest(detail::Call& c) noexcept;
    detail::Result finish_rest(detail::Call& c) noexcept;

    Pending pending_;
};

} // namespace big5cns

#endif
