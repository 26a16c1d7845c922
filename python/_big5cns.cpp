// SPDX-License-Identifier: BSD-2-Clause
// big5cns._big5cns: the conversion for Python, over the library's C
// interface alone, in the limited API (abi3). Input comes through the
// buffer protocol without a copy; large conversions run with the GIL
// released, so that threads convert in parallel.
#define PY_SSIZE_T_CLEAN
#define Py_LIMITED_API 0x030B0000 // 3.11: the buffer protocol
#include <Python.h>

#include "big5cns.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Below this, the GIL is kept: releasing it costs more than the work.
constexpr Py_ssize_t WITHOUT_GIL = 64 * 1024;

PyObject* conversion_error = nullptr; // big5cns.ConversionError

enum class Errors { strict, ignore };

// errors by name; fn names the function in the message if it is neither.
bool errors_of(const char* fn, const char* name, Errors& e) {
    if (!name || std::strcmp(name, "strict") == 0) {
        e = Errors::strict;
        return true;
    }
    if (std::strcmp(name, "ignore") == 0) {
        e = Errors::ignore;
        return true;
    }
    PyErr_Format(PyExc_ValueError, "%s(): errors must be 'strict' or 'ignore', not '%s'", fn, name);
    return false;
}

const char* kind_name(big5cns_fault_kind kind) {
    return kind == BIG5CNS_INCOMPLETE_HANZI ? "incomplete_hanzi" : "invalid_escape";
}

// data's bytes, or an error that names fn: a user sees which call refused.
bool view_of(const char* fn, PyObject* data, Py_buffer& view) {
    if (!PyObject_CheckBuffer(data)) {
        PyObject* type = PyType_GetName(Py_TYPE(data));
        if (type)
            PyErr_Format(PyExc_TypeError,
                         "%s() argument 'data' must be a bytes-like object, not '%U'", fn, type);
        Py_XDECREF(type);
        return false;
    }
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) == 0) return true;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* text = value ? PyObject_Str(value) : nullptr;
    if (text) PyErr_Format(type, "%s() argument 'data': %U", fn, text);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return false;
}

// A fault, with where its input starts, where the output stood, and how
// much of the call's input was taken with it.
struct Fault {
    big5cns_fault_kind kind;
    std::uint64_t offset;
    std::size_t output_at;
    std::size_t input_at;
};

// The most output that n bytes of input can give, with what a stream may
// hold from before and room for the fast paths.
std::size_t bound(big5cns_direction d, std::size_t n) {
    return d == BIG5CNS_BIG5_TO_CNS ? 4 * n + 256 : n + 64;
}

// One call's work, done without the GIL: converts in into out, then ends
// the text if finish. Stops just after the first fault if stop_at_fault;
// a text ends even so, so that the next call starts a new one.
struct Work {
    big5cns_stream* s;
    const unsigned char* in;
    std::size_t in_left;
    unsigned char* out;
    unsigned char* at;
    std::size_t room;
    bool finish;
    bool stop_at_fault;
    std::vector<Fault> faults;
    big5cns_status status = BIG5CNS_OK;
    const unsigned char* first = in;

    // A call's status; true if the work goes on with the same call.
    bool again(big5cns_status st) {
        status = st;
        if (st != BIG5CNS_FAULT) return false;
        const big5cns_fault f = big5cns_last_fault(s);
        faults.push_back({f.kind, f.offset, static_cast<std::size_t>(at - out),
                          static_cast<std::size_t>(in - first)});
        return !stop_at_fault;
    }

    void run() {
        while (again(big5cns_convert(s, &in, &in_left, &at, &room))) continue;
        if (status != BIG5CNS_OK || !finish) return;
        while (again(big5cns_finish(s, &at, &room))) continue;
        // A fault of the end comes after all its output: one more call
        // gives nothing, and starts the stream anew.
        if (status == BIG5CNS_FAULT) (void)big5cns_finish(s, &at, &room);
    }
};

// A large output in huge pages where the system allows it: a fresh buffer
// of tens of megabytes otherwise spends as long taking page faults as the
// conversion takes. The first large call of a process gains the most
// (make bench shows it beside the later ones); nothing changes if the
// system refuses.
void prefer_huge_pages(unsigned char* p, std::size_t n) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HUGE = 2u << 20;
    if (n < 4 * HUGE) return;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + HUGE - 1) & ~(HUGE - 1);
    const std::uintptr_t last = (at + n) & ~(HUGE - 1);
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p, (void)n;
#endif
}

// Where a call's output is made. A small one is converted into a buffer of
// this thread's and copied out at its size; a large one is converted in
// place, into a result at its bound, whose pages past the end are given
// back, so that every result holds its own bytes alone.
class Output {
  public:
    explicit Output(std::size_t cap) : cap_(cap) {
        if (cap <= SCRATCH) {
            thread_local std::vector<unsigned char> scratch(SCRATCH + 1);
            bytes_ = scratch.data();
            return;
        }
        result_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(cap));
        if (result_) bytes_ = reinterpret_cast<unsigned char*>(PyBytes_AsString(result_));
        if (bytes_) prefer_huge_pages(bytes_, cap);
    }
    ~Output() { Py_XDECREF(result_); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    unsigned char* bytes() const { return bytes_; } // nullptr with an exception set
    std::size_t cap() const { return cap_; }

    // The result, its first n bytes.
    PyObject* take(std::size_t n) {
        if (!result_)
            return PyBytes_FromStringAndSize(reinterpret_cast<char*>(bytes_),
                                             static_cast<Py_ssize_t>(n));
        Py_SET_SIZE(reinterpret_cast<PyVarObject*>(result_), static_cast<Py_ssize_t>(n));
        bytes_[n] = '\0'; // as every bytes object ends
        give_back(bytes_ + n + 1, bytes_ + cap_);
        PyObject* r = result_;
        result_ = nullptr;
        return r;
    }

  private:
    // The largest input (the GIL's bound) converted into the scratch buffer.
    static constexpr std::size_t SCRATCH = 4 * WITHOUT_GIL + 256;

    // The whole pages in [from, to): never read again, only freed.
    static void give_back(unsigned char* from, unsigned char* to) {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t first =
            (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
        if (last > first)
            (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

    std::size_t cap_;
    PyObject* result_ = nullptr;
    unsigned char* bytes_ = nullptr;
};

// What a conversion gave: the output, or nullptr with an exception set.
struct Converted {
    PyObject* out;
    std::vector<Fault> faults;
    std::size_t taken;
    bool refused = false; // the stream refused the call, and was started anew
};

// Converts data (a bytes-like object, or nullptr for none) on stream s for
// the function fn, ending the text if finish, and stopping after the first
// fault if strict, where it raises ConversionError with the output up to
// the fault.
Converted convert(const char* fn, big5cns_stream* s, big5cns_direction d, PyObject* data,
                  bool finish, Errors errors) {
    Py_buffer view{};
    if (data && !view_of(fn, data, view)) return {nullptr, {}, 0};
    const std::size_t n = data ? static_cast<std::size_t>(view.len) : 0;
    Output output(bound(d, n));
    unsigned char* out = output.bytes();
    if (!out) {
        if (data) PyBuffer_Release(&view);
        return {nullptr, {}, 0};
    }
    const auto* in = static_cast<const unsigned char*>(data ? view.buf : nullptr);
    Work w{s, in ? in : out, n, out, out, output.cap(), finish, errors == Errors::strict, {}};
    if (static_cast<Py_ssize_t>(n) >= WITHOUT_GIL) {
        Py_BEGIN_ALLOW_THREADS w.run();
        Py_END_ALLOW_THREADS
    } else {
        w.run();
    }
    if (data) PyBuffer_Release(&view);
    Converted r{nullptr, std::move(w.faults), n - w.in_left};
    if (w.status == BIG5CNS_INVALID_CALL) {
        big5cns_init(s, d); // what the stream held is lost: a new text
        r.refused = true;
        PyErr_Format(PyExc_RuntimeError, "%s(): the stream refused the call", fn);
    } else if (errors == Errors::strict && !r.faults.empty()) {
        const Fault& f = r.faults.front();
        PyObject* before = output.take(f.output_at);
        PyObject* e = before
                          ? PyObject_CallFunction(conversion_error, "ssKOn",
                                                  big5cns_fault_message(f.kind), kind_name(f.kind),
                                                  static_cast<unsigned long long>(f.offset), before,
                                                  static_cast<Py_ssize_t>(r.taken))
                          : nullptr;
        if (e) {
            PyErr_SetObject(conversion_error, e);
            Py_DECREF(e);
        }
        Py_XDECREF(before);
    } else {
        r.out = output.take(static_cast<std::size_t>(w.at - out));
    }
    return r;
}

PyObject* faults_list(const std::vector<Fault>& faults) {
    PyObject* list = PyList_New(0);
    for (const Fault& f : faults) {
        PyObject* t = Py_BuildValue(
            "(sKnn)", kind_name(f.kind), static_cast<unsigned long long>(f.offset),
            static_cast<Py_ssize_t>(f.output_at), static_cast<Py_ssize_t>(f.input_at));
        if (!t || PyList_Append(list, t) != 0) {
            Py_XDECREF(t);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(t);
    }
    return list;
}

// The one-shot functions.
PyObject* one_shot(const char* format, big5cns_direction d, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"data", "errors", nullptr};
    PyObject* data;
    const char* errors_name = "strict";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), &data,
                                     &errors_name))
        return nullptr;
    const char* fn = std::strchr(format, ':') + 1;
    Errors errors;
    if (!errors_of(fn, errors_name, errors)) return nullptr;
    big5cns_stream s;
    big5cns_init(&s, d);
    return convert(fn, &s, d, data, true, errors).out;
}

PyObject* big5_to_cns(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_shot("O|s:big5_to_cns", BIG5CNS_BIG5_TO_CNS, args, kwargs);
}

PyObject* cns_to_big5(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_shot("O|s:cns_to_big5", BIG5CNS_CNS_TO_BIG5, args, kwargs);
}

// An incremental converter. Its faults are those of the text in hand: they
// stay after finish() ends it, until the next text starts.
struct Converter {
    PyObject_HEAD big5cns_stream s;
    big5cns_direction direction;
    Errors errors;
    bool busy;  // a call of another thread is converting without the GIL
    bool ended; // finish() ended the text: the next call starts another
    PyObject* faults;
};

// The names of the calls, as messages give them.
struct Names {
    const char* init;
    const char* convert;
    const char* finish;
    const char* reset;
};

const Names& names_of(const Converter* c) {
    static constexpr Names big5tocns{"Big5toCNS", "Big5toCNS.convert", "Big5toCNS.finish",
                                     "Big5toCNS.reset"};
    static constexpr Names cnstobig5{"CNStoBig5", "CNStoBig5.convert", "CNStoBig5.finish",
                                     "CNStoBig5.reset"};
    return c->direction == BIG5CNS_BIG5_TO_CNS ? big5tocns : cnstobig5;
}

int converter_init(PyObject* self, PyObject* args, PyObject* kwargs, big5cns_direction d) {
    static const char* keywords[] = {"errors", nullptr};
    const char* errors_name = "strict";
    const char* format = d == BIG5CNS_BIG5_TO_CNS ? "|s:Big5toCNS" : "|s:CNStoBig5";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords),
                                     &errors_name))
        return -1;
    auto* c = reinterpret_cast<Converter*>(self);
    if (c->busy) {
        PyErr_Format(PyExc_RuntimeError, "%s(): the converter is in use in another thread",
                     format + 3);
        return -1;
    }
    Errors errors;
    if (!errors_of(format + 3, errors_name, errors)) return -1;
    PyObject* faults = PyList_New(0);
    if (!faults) return -1;
    big5cns_init(&c->s, d);
    c->direction = d;
    c->errors = errors;
    c->ended = false;
    PyObject* old = c->faults;
    c->faults = faults;
    Py_XDECREF(old);
    return 0;
}

int big5tocns_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return converter_init(self, args, kwargs, BIG5CNS_BIG5_TO_CNS);
}

int cnstobig5_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return converter_init(self, args, kwargs, BIG5CNS_CNS_TO_BIG5);
}

// Whether the converter can take a call of fn now; raises if not.
bool usable(Converter* c, const char* fn) {
    if (!c->faults) {
        PyErr_Format(PyExc_RuntimeError, "%s(): the converter was not initialised", fn);
        return false;
    }
    if (c->busy) {
        PyErr_Format(PyExc_RuntimeError, "%s(): the converter is in use in another thread", fn);
        return false;
    }
    return true;
}

// A conversion on the converter, its faults added to .faults; a call after
// the end of a text starts the next one.
Converted step(Converter* c, const char* fn, PyObject* data, bool finish, Errors errors) {
    if (!usable(c, fn)) return {nullptr, {}, 0};
    if (c->ended && PyList_SetSlice(c->faults, 0, PyList_Size(c->faults), nullptr) != 0)
        return {nullptr, {}, 0};
    c->ended = false;
    c->busy = true;
    Converted r = convert(fn, &c->s, c->direction, data, finish, errors);
    c->busy = false;
    // The text ended, by a fault at its end as well, or was dropped.
    c->ended = finish || r.refused;
    for (const Fault& f : r.faults) {
        PyObject* t =
            Py_BuildValue("(sK)", kind_name(f.kind), static_cast<unsigned long long>(f.offset));
        if (!t || PyList_Append(c->faults, t) != 0) {
            Py_XDECREF(t);
            Py_CLEAR(r.out);
            break;
        }
        Py_DECREF(t);
    }
    return r;
}

PyObject* converter_convert(PyObject* self, PyObject* data) {
    auto* c = reinterpret_cast<Converter*>(self);
    return step(c, names_of(c).convert, data, false, c->errors).out;
}

PyObject* converter_finish(PyObject* self, PyObject*) {
    auto* c = reinterpret_cast<Converter*>(self);
    return step(c, names_of(c).finish, nullptr, true, c->errors).out;
}

// Drops what the stream holds and the faults: the next call starts a text.
PyObject* converter_reset(PyObject* self, PyObject*) {
    auto* c = reinterpret_cast<Converter*>(self);
    if (!usable(c, names_of(c).reset)) return nullptr;
    if (PyList_SetSlice(c->faults, 0, PyList_Size(c->faults), nullptr) != 0) return nullptr;
    big5cns_init(&c->s, c->direction);
    c->ended = false;
    Py_RETURN_NONE;
}

// The faults of the text so far, as (kind, offset) tuples.
PyObject* converter_faults(PyObject* self, void*) {
    auto* c = reinterpret_cast<Converter*>(self);
    if (!c->faults) return PyList_New(0);
    return PyList_GetSlice(c->faults, 0, PyList_Size(c->faults));
}

// What the codec needs: converts data, ending the text if final, and
// gives (bytes, [(kind, offset, output offset)]), whatever the faults.
PyObject* converter_convert_marked(PyObject* self, PyObject* args) {
    PyObject* data;
    int final = 0;
    if (!PyArg_ParseTuple(args, "O|p", &data, &final)) return nullptr;
    // Every fault, marked, whatever the converter's errors.
    Converted r = step(reinterpret_cast<Converter*>(self), "_convert_marked", data, final != 0,
                       Errors::ignore);
    if (!r.out) return nullptr;
    PyObject* list = faults_list(r.faults);
    PyObject* t = list ? PyTuple_Pack(2, r.out, list) : nullptr;
    Py_DECREF(r.out);
    Py_XDECREF(list);
    return t;
}

// The stream's bytes, and a stream set from such bytes: for the codec,
// which maps its errors back to the input on a copy.
PyObject* converter_state(PyObject* self, PyObject*) {
    auto* c = reinterpret_cast<Converter*>(self);
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(&c->s), sizeof c->s);
}

PyObject* converter_set_state(PyObject* self, PyObject* state) {
    auto* c = reinterpret_cast<Converter*>(self);
    char* bytes;
    Py_ssize_t n;
    if (PyBytes_AsStringAndSize(state, &bytes, &n) != 0) return nullptr;
    if (n != sizeof c->s || !c->faults || c->busy) {
        PyErr_SetString(PyExc_ValueError, "big5cns: not a state of this converter");
        return nullptr;
    }
    std::memcpy(&c->s, bytes, sizeof c->s);
    Py_RETURN_NONE;
}

// For the codec: where in data lie the units that gave each of the output
// offsets (sorted), feeding data a byte at a time from at, with given bytes
// of output so far: (a list of (first byte, byte after) of each unit, at,
// given), so that the next call goes on from there.
PyObject* converter_spans(PyObject* self, PyObject* args) {
    PyObject* data;
    PyObject* offsets;
    Py_ssize_t from, so_far;
    if (!PyArg_ParseTuple(args, "OOnn", &data, &offsets, &from, &so_far)) return nullptr;
    auto* c = reinterpret_cast<Converter*>(self);
    Py_buffer view{};
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return nullptr;
    big5cns_stream& s = c->s;
    const auto* in = static_cast<const unsigned char*>(view.buf);
    const auto n = static_cast<std::size_t>(view.len);
    std::size_t at = static_cast<std::size_t>(from), given = static_cast<std::size_t>(so_far),
                grew = 0;
    // The most output a byte of input gives: a column byte its pair, an
    // ASCII byte ESC ( B and itself.
    const std::size_t most = c->direction == BIG5CNS_CNS_TO_BIG5 ? 2 : 6;
    std::vector<unsigned char> scratch;
    PyObject* spans = PyList_New(0);
    const Py_ssize_t count = spans ? PyObject_Length(offsets) : -1;
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* item = PySequence_GetItem(offsets, k);
        const std::size_t want = item ? PyLong_AsSize_t(item) : 0;
        Py_XDECREF(item);
        if (PyErr_Occurred()) break;
        while (given <= want && at < n) {
            // Far from it, as many bytes as cannot pass it, whole; then a
            // byte at a time, the one that passes it giving its unit.
            std::size_t step = (want - given) / most;
            step = step == 0 ? 1 : step < n - at ? step : n - at;
            if (scratch.size() < most * step + 64) scratch.resize(most * step + 64);
            unsigned char* o = scratch.data();
            std::size_t room = scratch.size(), left = step;
            const unsigned char* p = in + at;
            while (big5cns_convert(&s, &p, &left, &o, &room) == BIG5CNS_FAULT) continue;
            grew = static_cast<std::size_t>(o - scratch.data());
            given += grew;
            at += step;
        }
        const std::size_t first = grew == 2 && at >= 2 ? at - 2 : at ? at - 1 : 0;
        PyObject* t =
            Py_BuildValue("(nn)", static_cast<Py_ssize_t>(first), static_cast<Py_ssize_t>(at));
        if (!t || PyList_Append(spans, t) != 0) {
            Py_XDECREF(t);
            break;
        }
        Py_DECREF(t);
    }
    PyBuffer_Release(&view);
    if (PyErr_Occurred()) {
        Py_XDECREF(spans);
        return nullptr;
    }
    PyObject* r =
        Py_BuildValue("(Nnn)", spans, static_cast<Py_ssize_t>(at), static_cast<Py_ssize_t>(given));
    return r;
}

void converter_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(reinterpret_cast<Converter*>(self)->faults);
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free(self);
    Py_DECREF(type);
}

PyMethodDef converter_methods[] = {
    {"convert", converter_convert, METH_O,
     "convert($self, data, /)\n--\n\nConverts the next chunk, any bytes-like object of any size, "
     "cut "
     "anywhere: a unit cut by its end waits for the next chunk. In errors='strict' mode a fault "
     "raises ConversionError, whose taken says how much of the chunk went with it: the object "
     "goes on from there with the rest of it."},
    {"finish", converter_finish, METH_NOARGS,
     "finish($self, /)\n--\n\nEnds the text and gives what is left, for Big5 to CNS the return to "
     "ASCII. In errors='strict' mode a text that ends inside a unit raises ConversionError, "
     "whose output is all the text's output; the text ends even so. Either way, the next call "
     "starts a new text, and .faults keeps those of the ended one until then."},
    {"reset", converter_reset, METH_NOARGS,
     "reset($self, /)\n--\n\nDrops the text in hand, what it holds and its faults, with no "
     "output: the next call starts a new text."},
    {"_convert_marked", converter_convert_marked, METH_VARARGS,
     "_convert_marked(data, final=False) -> (bytes, faults): for the codec."},
    {"_state", converter_state, METH_NOARGS, "_state() -> bytes: for the codec."},
    {"_spans", converter_spans, METH_VARARGS, "_spans(data, offsets) -> list: for the codec."},
    {"_set_state", converter_set_state, METH_O, "_set_state(bytes): for the codec."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef converter_getset[] = {
    {"faults", converter_faults, nullptr,
     "The faults of the text in hand, or of the one that finish() ended, as (kind, offset) "
     "tuples, offset from the start of the text; kind 'incomplete_hanzi' or 'invalid_escape'.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot big5tocns_slots[] = {
    {Py_tp_doc,
     const_cast<char*>("Big5toCNS(errors='strict')\n--\n\n"
                       "Big5 text to the CNS text stream, fed in chunks. errors='strict' raises "
                       "ConversionError at a fault; 'ignore' drops the faulty bytes and goes on. "
                       "Either way the faults of the text are in .faults.\n\n"
                       "    >>> c = Big5toCNS()\n"
                       "    >>> c.convert(b'A\\xa4@\\xa4')\n"
                       "    b'A\\x1b$(GD!'\n"
                       "    >>> c.finish()\n"
                       "    Traceback (most recent call last):\n"
                       "    big5cns.ConversionError: incomplete hanzi at byte 3\n"
                       "    >>> c.faults\n"
                       "    [('incomplete_hanzi', 3)]\n"
                       "    >>> c.convert(b'\\xa4@') + c.finish()\n"
                       "    b'\\x1b$(GD!\\x1b(B'\n")},
    {Py_tp_init, reinterpret_cast<void*>(big5tocns_init)},
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(converter_dealloc)},
    {Py_tp_methods, converter_methods},
    {Py_tp_getset, converter_getset},
    {0, nullptr},
};

PyType_Slot cnstobig5_slots[] = {
    {Py_tp_doc,
     const_cast<char*>(
         "CNStoBig5(errors='strict')\n--\n\n"
         "The CNS text stream to Big5 text, fed in chunks. errors='strict' raises "
         "ConversionError at a fault; 'ignore' drops the faulty bytes and goes on. "
         "Either way the faults of the text are in .faults.\n\n"
         "    >>> c = CNStoBig5(errors='ignore')\n"
         "    >>> c.convert(b'a\\x1b$(GD') + c.convert(b'!\\x1b(B\\x1b(Jb') + c.finish()\n"
         "    b'a\\xa4@b'\n"
         "    >>> c.faults\n"
         "    [('invalid_escape', 10)]\n")},
    {Py_tp_init, reinterpret_cast<void*>(cnstobig5_init)},
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(converter_dealloc)},
    {Py_tp_methods, converter_methods},
    {Py_tp_getset, converter_getset},
    {0, nullptr},
};

PyType_Spec big5tocns_spec = {"big5cns.Big5toCNS", sizeof(Converter), 0, Py_TPFLAGS_DEFAULT,
                              big5tocns_slots};
PyType_Spec cnstobig5_spec = {"big5cns.CNStoBig5", sizeof(Converter), 0, Py_TPFLAGS_DEFAULT,
                              cnstobig5_slots};

// The codec's decoder, at the end of this file.
PyObject* codec_decode(PyObject*, PyObject* args);

PyMethodDef module_methods[] = {
    {"big5_to_cns", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(big5_to_cns)),
     METH_VARARGS | METH_KEYWORDS,
     "big5_to_cns($module, /, data, errors='strict')\n--\n\n"
     "Big5 text, any bytes-like object, to the CNS text stream. errors='strict' raises "
     "ConversionError at the first fault; 'ignore' converts as big5tocns does, dropping faulty "
     "bytes.\n\n"
     "    >>> big5_to_cns(b'A\\xa4@')\n"
     "    b'A\\x1b$(GD!\\x1b(B'\n"
     "    >>> big5_to_cns(b'A\\xa4', errors='ignore')\n"
     "    b'A'\n"},
    {"cns_to_big5", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(cns_to_big5)),
     METH_VARARGS | METH_KEYWORDS,
     "cns_to_big5($module, /, data, errors='strict')\n--\n\n"
     "The CNS text stream, any bytes-like object, to Big5 text. errors='strict' raises "
     "ConversionError at the first fault; 'ignore' converts as cnstobig5 does, dropping faulty "
     "bytes.\n\n"
     "    >>> cns_to_big5(b'A\\x1b$(GD!\\x1b(B')\n"
     "    b'A\\xa4@'\n"
     "    >>> cns_to_big5(b'a\\x1b(Jb')\n"
     "    Traceback (most recent call last):\n"
     "    big5cns.ConversionError: invalid escape sequence at byte 1\n"},
    {"_codec_decode", codec_decode, METH_VARARGS, "_codec_decode(...): for the text codec."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module = {PyModuleDef_HEAD_INIT,
                      "big5cns._big5cns",
                      "The conversion, over libbig5cns.",
                      -1,
                      module_methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

} // namespace

PyMODINIT_FUNC PyInit__big5cns(void) {
    PyObject* m = PyModule_Create(&module);
    if (!m) return nullptr;
    PyObject* b2c = PyType_FromSpec(&big5tocns_spec);
    PyObject* c2b = PyType_FromSpec(&cnstobig5_spec);
    PyObject* errors = PyImport_ImportModule("big5cns._errors");
    conversion_error = errors ? PyObject_GetAttrString(errors, "ConversionError") : nullptr;
    Py_XDECREF(errors);
    if (!b2c || !c2b || !conversion_error || PyModule_AddObject(m, "Big5toCNS", b2c) != 0 ||
        PyModule_AddObject(m, "CNStoBig5", c2b) != 0 ||
        PyModule_AddObjectRef(m, "ConversionError", conversion_error) != 0) {
        Py_XDECREF(b2c);
        Py_XDECREF(c2b);
        Py_DECREF(m);
        return nullptr;
    }
    PyModule_AddStringConstant(m, "library_version", big5cns_version());
    return m;
}

// The text codec's view of the CNS text stream, which is stricter than the
// converter's: it takes only what the stream can hold as text, and says
// where each other unit lies, so that Python's error handlers can answer
// for it. The units are the converter's: an ASCII byte, a row and column
// pair in a plane, an escape sequence as far as it matches a designator.
namespace {

// Why a unit is no text; big5cns/_codec.py names them in this order.
enum CodecFault { EIGHT_BIT, NOT_CNS, NO_BIG5, BAD_ESCAPE, INCOMPLETE };

struct CodecUnit {
    std::size_t start, end;
    int reason, shift;
    std::size_t chars; // characters of text before it
};

constexpr std::size_t PAIRS = 2 * 256 * 256;
constexpr int ESCAPE_ENDS = -2; // the input ends inside the escape

struct CodecScan {
    const unsigned char* in;
    std::size_t n, at;
    int shift;
    bool final;
    const unsigned char* pairs; // per plane, at row * 256 + column: nonzero if text
    std::size_t limit;          // faulty units to stop after; 0 for all
    const int first_shift = shift;
    const std::size_t first = at;
    std::vector<CodecUnit> faults{};
    std::vector<char> clean{}; // the stream without its faulty units, once there is one
    std::size_t copied = first, chars = 0;
    bool done = false;

    // The escape at i: the state it sets, -1 for none, or ESCAPE_ENDS;
    // and its length, as far as it matched.
    int escape(std::size_t i, std::size_t& len) const {
        auto at = [&](std::size_t k) { return i + k < n ? int(in[i + k]) : -1; };
        const int b1 = at(1), b2 = at(2), b3 = at(3);
        len = 2;
        if (b1 < 0) return len = 1, ESCAPE_ENDS;
        if (b1 == '(') return b2 < 0 ? ESCAPE_ENDS : (len = 3, b2 == 'B' ? 0 : -1);
        if (b1 != '$') return -1;
        if (b2 < 0) return ESCAPE_ENDS;
        len = 3;
        if (b2 != '(') return -1;
        if (b3 < 0) return ESCAPE_ENDS;
        len = 4;
        return b3 == 'G' ? 1 : b3 == 'H' ? 2 : -1;
    }

    void copy(std::size_t to) {
        const char* from = reinterpret_cast<const char*>(in);
        clean.insert(clean.end(), from + copied, from + to);
    }

    // A faulty unit, left out of the clean stream, which goes on in the
    // same state: every unit after it reads as it did.
    void fault(std::size_t start, std::size_t end, int reason) {
        if (faults.empty() && first_shift != 0) {
            static constexpr const char* designator[3] = {"", "\x1b$(G", "\x1b$(H"};
            clean.insert(clean.end(), designator[first_shift], designator[first_shift] + 4);
        }
        copy(start);
        copied = end;
        faults.push_back({start, end, reason, shift, chars});
    }

    // How far the text pairs of the plane go from i.
    std::size_t text_pairs(std::size_t i) const {
        const unsigned char* plane = pairs + (shift - 1) * 65536;
        while (i + 1 < n && plane[in[i] << 8 | in[i + 1]]) i += 2;
        return i;
    }

    // How far the ASCII text goes from i, eight bytes at a time where it
    // can: to an ESC or an 8-bit byte.
    std::size_t ascii_text(std::size_t i) const {
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (std::uint64_t w; i + 8 <= n; i += 8) {
            std::memcpy(&w, in + i, 8);
            const std::uint64_t esc = w ^ (0x1B * ones); // a zero byte where ESC was
            if (((esc - ones) & ~esc & highs) | (w & highs)) break;
        }
        while (i < n && in[i] < 0x80 && in[i] != 0x1B) ++i;
        return i;
    }

    void run() {
        std::size_t i = at;
        while (i < n && !(limit && faults.size() == limit)) {
            if (in[i] == 0x1B && i + 3 < n && std::memcmp(in + i + 1, "$(", 2) == 0 &&
                unsigned(in[i + 3] - 'G') < 2) {
                shift = in[i + 3] - 'G' + 1, i += 4; // the designators, first
            } else if (in[i] == 0x1B && i + 2 < n && std::memcmp(in + i + 1, "(B", 2) == 0) {
                shift = 0, i += 3;
            } else if (in[i] == 0x1B) {
                std::size_t len;
                const int to = escape(i, len);
                if (to == ESCAPE_ENDS && !final) break; // held for the next call
                if (to < 0)
                    fault(i, i + len, BAD_ESCAPE);
                else
                    shift = to;
                i += len;
            } else if (shift == 0) {
                const std::size_t from = i;
                i = ascii_text(i);
                chars += i - from;
                if (i < n && in[i] >= 0x80) fault(i, i + 1, EIGHT_BIT), ++i;
            } else {
                const std::size_t to = text_pairs(i);
                chars += (to - i) / 2;
                i = to;
                if (i == n || in[i] == 0x1B) continue;
                if (i + 1 == n) {
                    if (!final) break;
                    fault(i, n, INCOMPLETE);
                    i = n;
                } else {
                    const bool cns = in[i] - 0x21u < 94 && in[i + 1] - 0x21u < 94;
                    fault(i, i + 2, cns ? NO_BIG5 : NOT_CNS);
                    i += 2;
                }
            }
        }
        at = i;
        done = i == n || !(limit && faults.size() == limit);
        if (!faults.empty()) copy(at);
    }
};

// The text of the clean stream of a scan, through the library and Python's
// big5 codec; nullptr with an exception set if it fails.
PyObject* scanned_text(const CodecScan& scan) {
    const char* from = reinterpret_cast<const char*>(scan.in) + scan.first;
    std::size_t n = scan.at - scan.first;
    if (!scan.faults.empty()) from = scan.clean.data(), n = scan.clean.size();
    // Written by the library alone: no need to clear it first.
    char* big5 = static_cast<char*>(std::malloc(n + 64));
    if (!big5) return PyErr_NoMemory();
    big5cns_stream s;
    big5cns_init(&s, BIG5CNS_CNS_TO_BIG5);
    auto* out = reinterpret_cast<unsigned char*>(big5);
    std::size_t room = n + 64;
    static constexpr const char* designator[3] = {"", "\x1b$(G", "\x1b$(H"};
    const auto* d = reinterpret_cast<const unsigned char*>(designator[scan.first_shift]);
    std::size_t d_left = scan.faults.empty() ? std::strlen(designator[scan.first_shift]) : 0;
    const auto* in = reinterpret_cast<const unsigned char*>(from);
    // Whole units of a stream the scan found clean: nothing to hold, no fault.
    PyObject* text = nullptr;
    if (big5cns_convert(&s, &d, &d_left, &out, &room) != BIG5CNS_OK ||
        big5cns_convert(&s, &in, &n, &out, &room) != BIG5CNS_OK)
        PyErr_SetString(PyExc_RuntimeError, "big5cns: the codec's stream did not convert");
    else
        text = PyUnicode_Decode(big5, reinterpret_cast<char*>(out) - big5, "big5", "strict");
    std::free(big5);
    return text;
}

const char* const codec_reasons[] = {
    "8-bit byte in the 7-bit stream", "not a CNS 11643 code", "CNS code with no Big5 character",
    "invalid escape sequence",        "incomplete hanzi",
};

// One call of the codec's decoder.
struct CodecDecode {
    PyObject* data; // bytes: the object of every error
    const unsigned char* in;
    std::size_t n;
    const unsigned char* pairs;
    const char* errors;
    PyObject* encoding;
    PyObject* pieces = PyList_New(0);
    PyObject* handler = nullptr;
    PyObject* error = nullptr;
    PyObject* fffd = nullptr; // what errors="replace" puts in

    ~CodecDecode() {
        Py_XDECREF(fffd);
        Py_XDECREF(pieces);
        Py_XDECREF(handler);
        Py_XDECREF(error);
    }

    bool add(PyObject* piece) {
        const bool ok = piece && PyList_Append(pieces, piece) == 0;
        Py_XDECREF(piece);
        return ok;
    }

    // The error of a unit, made once and moved to each unit after.
    PyObject* error_at(const CodecUnit& u) {
        if (!error) {
            error = PyObject_CallFunction(PyExc_UnicodeDecodeError, "OOnns", encoding, data,
                                          static_cast<Py_ssize_t>(u.start),
                                          static_cast<Py_ssize_t>(u.end), codec_reasons[u.reason]);
            return error;
        }
        if (PyUnicodeDecodeError_SetStart(error, static_cast<Py_ssize_t>(u.start)) != 0 ||
            PyUnicodeDecodeError_SetEnd(error, static_cast<Py_ssize_t>(u.end)) != 0 ||
            PyUnicodeDecodeError_SetReason(error, codec_reasons[u.reason]) != 0)
            return nullptr;
        return error;
    }

    // The handler's answer for u: its text added; resume is where to go on.
    bool answer(const CodecUnit& u, Py_ssize_t& resume) {
        if (!handler && !(handler = PyCodec_LookupError(errors))) return false;
        PyObject* e = error_at(u);
        PyObject* r = e ? PyObject_CallFunctionObjArgs(handler, e, nullptr) : nullptr;
        if (!r) return false;
        PyObject* text = PyTuple_Check(r) && PyTuple_Size(r) == 2 ? PyTuple_GetItem(r, 0) : nullptr;
        PyObject* at = text ? PyTuple_GetItem(r, 1) : nullptr;
        if (!text || !PyUnicode_Check(text) || !PyLong_Check(at)) {
            Py_DECREF(r);
            PyErr_SetString(PyExc_TypeError, "decoding error handler must return (str, int) tuple");
            return false;
        }
        resume = PyLong_AsSsize_t(at);
        const bool ok = resume != -1 || !PyErr_Occurred();
        Py_INCREF(text);
        Py_DECREF(r);
        if (!add(text) || !ok) return false;
        if (resume < 0) resume += static_cast<Py_ssize_t>(n);
        if (resume < 0 || resume > static_cast<Py_ssize_t>(n)) {
            PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", resume);
            return false;
        }
        return true;
    }

    // Decodes from at in the shift state; false with an exception set.
    bool run(std::size_t& at, int& shift, bool final) {
        const bool strict = std::strcmp(errors, "strict") == 0;
        const bool ignore = std::strcmp(errors, "ignore") == 0;
        const bool replace = std::strcmp(errors, "replace") == 0;
        if (replace && !fffd && !(fffd = PyUnicode_FromOrdinal(0xFFFD))) return false;
        // Faults a scan finds before their handler has answered: one
        // after a handler went back or on, so that the work stays linear.
        std::size_t limit = strict ? 1 : ignore || replace ? 0 : 16;
        for (bool done = false; !done;) {
            CodecScan scan{in, n, at, shift, final, pairs, limit};
            if (n - at >= static_cast<std::size_t>(WITHOUT_GIL)) {
                Py_BEGIN_ALLOW_THREADS scan.run();
                Py_END_ALLOW_THREADS
            } else {
                scan.run();
            }
            if (strict && !scan.faults.empty()) {
                if (error_at(scan.faults.front())) PyErr_SetObject(PyExc_UnicodeDecodeError, error);
                return false;
            }
            PyObject* text = scanned_text(scan);
            if (!text) return false;
            done = scan.done;
            at = scan.at, shift = scan.shift;
            if (scan.faults.empty() || ignore) {
                if (!add(text)) return false;
                continue;
            }
            std::size_t was = 0;
            bool again = false;
            for (const CodecUnit& u : scan.faults) {
                Py_ssize_t resume = static_cast<Py_ssize_t>(u.end);
                if (!add(PyUnicode_Substring(text, static_cast<Py_ssize_t>(was),
                                             static_cast<Py_ssize_t>(u.chars))) ||
                    (replace ? !add(Py_NewRef(fffd)) : !answer(u, resume))) {
                    Py_DECREF(text);
                    return false;
                }
                was = u.chars;
                if (resume != static_cast<Py_ssize_t>(u.end)) { // on from there, in its state
                    at = static_cast<std::size_t>(resume), shift = u.shift;
                    again = true;
                    break;
                }
            }
            const bool ok = again || add(PyUnicode_Substring(text, static_cast<Py_ssize_t>(was),
                                                             PyUnicode_GetLength(text)));
            Py_DECREF(text);
            if (!ok) return false;
            if (again)
                done = false, limit = 1;
            else if (limit)
                limit = limit < 2048 ? 2 * limit : 4096;
        }
        return true;
    }
};

// _codec_decode(data, shift, final, pairs, errors, encoding) -> (text,
// end, shift): data (bytes), a CNS text stream from the shift state,
// decoded as the codec decodes it, each unit that is no text answered as
// errors says; end is where an unfinished unit held back starts (the
// length of data if none, or if final), shift the state there. pairs
// marks, per plane, at row * 256 + column, the codes that give a character
// of Python's big5.
PyObject* codec_decode(PyObject*, PyObject* args) {
    PyObject *data, *encoding;
    int shift, final;
    Py_buffer pairs{};
    const char* errors;
    if (!PyArg_ParseTuple(args, "O!ipy*sU", &PyBytes_Type, &data, &shift, &final, &pairs, &errors,
                          &encoding))
        return nullptr;
    PyObject* r = nullptr;
    if (static_cast<std::size_t>(pairs.len) != PAIRS || shift < 0 || shift > 2) {
        PyErr_SetString(PyExc_ValueError, "big5cns: not a decoding the codec makes");
    } else {
        CodecDecode d{data,
                      reinterpret_cast<const unsigned char*>(PyBytes_AsString(data)),
                      static_cast<std::size_t>(PyBytes_Size(data)),
                      static_cast<const unsigned char*>(pairs.buf),
                      errors,
                      encoding};
        std::size_t at = 0;
        PyObject* empty = d.pieces ? PyUnicode_FromString("") : nullptr;
        PyObject* text =
            empty && d.run(at, shift, final != 0) ? PyUnicode_Join(empty, d.pieces) : nullptr;
        if (text) r = Py_BuildValue("(Nni)", text, static_cast<Py_ssize_t>(at), shift);
        Py_XDECREF(empty);
    }
    PyBuffer_Release(&pairs);
    return r;
}

} // namespace
