/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * big5cns: Big5 text to and from the 7-bit CNS text stream, as a C
 * interface (C99, and C++). This header and big5cns.hpp are the whole
 * public interface; the shared library exports these functions alone.
 *
 * A stream lives in a big5cns_stream that the caller owns: nothing is
 * allocated, and the state between calls (the shift state, a lead or row
 * byte, part of an escape sequence, a byte that did not fit) stays in it.
 * Input may come in chunks of any size and output go to spans of any size:
 * the bytes given are those of the whole input converted at once.
 *
 *     big5cns_stream s;
 *     big5cns_init(&s, BIG5CNS_BIG5_TO_CNS);
 *     for each chunk:
 *         while (big5cns_convert(&s, &in, &in_left, &out, &out_left) != BIG5CNS_OK)
 *             write out the output so far, report a fault if one, go on
 *     while (big5cns_finish(&s, &out, &out_left) != BIG5CNS_OK) likewise
 *
 * Faults of the input never stop the conversion: a call returns
 * BIG5CNS_FAULT just after the faulty bytes, big5cns_last_fault() says
 * what and where, and the next call goes on.
 *
 * Every call has a defined answer: a call the stream cannot take (a NULL
 * or unknown argument, a stream that big5cns_init did not start or whose
 * bytes were damaged) returns BIG5CNS_INVALID_CALL, and changes nothing
 * but the last fault, which is then none.
 * See big5cns(3).
 */
#ifndef BIG5CNS_H
#define BIG5CNS_H

#include <stddef.h>
#include <stdint.h>

#define BIG5CNS_VERSION_MAJOR 2
#define BIG5CNS_VERSION_MINOR 0
#define BIG5CNS_VERSION_PATCH 0
#define BIG5CNS_VERSION "2.0.0"
/* major * 10000 + minor * 100 + patch */
#define BIG5CNS_VERSION_NUMBER 20000

#if defined(__GNUC__) && __GNUC__ >= 4
#define BIG5CNS_API __attribute__((visibility("default")))
#else
#define BIG5CNS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The values below travel as fixed-width integers, so that the layout and
   the calls do not depend on how wide a compiler makes an enum. */

/* Which way a stream converts. */
typedef int32_t big5cns_direction;
enum {
    BIG5CNS_BIG5_TO_CNS = 0, /* Big5 text in, the CNS text stream out */
    BIG5CNS_CNS_TO_BIG5 = 1  /* the CNS text stream in, Big5 text out */
};

/* What a call did. */
typedef int32_t big5cns_status;
enum {
    BIG5CNS_OK = 0,          /* all input taken (convert), or the stream ended (finish) */
    BIG5CNS_OUTPUT_FULL = 1, /* no room left in the output: make room, call again */
    BIG5CNS_FAULT = 2,       /* a fault of the input: see big5cns_last_fault, call again */
    BIG5CNS_INVALID_CALL = 3 /* refused, nothing done: see big5cns(3) */
};

/* What was wrong with the input. */
typedef int32_t big5cns_fault_kind;
enum {
    BIG5CNS_NO_FAULT = 0,
    BIG5CNS_INCOMPLETE_HANZI = 1, /* the input ended after a lead byte or a row byte */
    BIG5CNS_INVALID_ESCAPE = 2    /* an ESC that begins no designator (CNS to Big5 only) */
};

typedef struct big5cns_fault {
    big5cns_fault_kind kind;
    uint32_t reserved; /* 0 */
    uint64_t offset;   /* of the fault's first byte, from the start of the text */
} big5cns_fault;

/* The state of one stream; its contents are private. A copy made between
   calls is a stream of its own, which goes on as the original would. */
typedef struct big5cns_stream {
    union {
        unsigned char bytes[96];
        uint64_t align_u64;
        void* align_pointer;
    } opaque;
} big5cns_stream;

/* The library's version, as BIG5CNS_VERSION: it may be newer than the
   header a program was built with. */
BIG5CNS_API const char* big5cns_version(void);

/* Starts a stream in the given direction, at the start of a text. An
   unknown direction gives BIG5CNS_INVALID_CALL, and leaves a stream that
   every other call refuses. */
BIG5CNS_API big5cns_status big5cns_init(big5cns_stream* stream, big5cns_direction direction);

/* Converts from *in (*in_left bytes) to *out (room for *out_left), moving
   both pointers on and lowering both counts by the bytes taken and given.
   Output bytes past those given may have been written to. BIG5CNS_OK means
   that all the input was taken and all its output given: nothing that a
   whole character or escape of it makes is held back. Only a lead byte or
   a row byte at the end of the input, or an unfinished escape, waits for
   the next call. in == NULL does what iconv(3) does: with out and *out
   not NULL, the same as big5cns_finish; otherwise the stream starts again
   as big5cns_init left it, dropping what it held. */
BIG5CNS_API big5cns_status big5cns_convert(big5cns_stream* stream, const unsigned char** in,
                                           size_t* in_left, unsigned char** out, size_t* out_left);

/* Ends the text: the output left, and for Big5 to CNS the return to ASCII
   (ESC ( B) when the stream is in a plane. Returns BIG5CNS_OUTPUT_FULL
   until all of it fits; then BIG5CNS_FAULT once if the input ended inside
   a character or an escape sequence, and BIG5CNS_OK. Until then, convert
   is refused. After BIG5CNS_OK the stream is as big5cns_init left it: the
   next call starts a new text, with offsets from 0. */
BIG5CNS_API big5cns_status big5cns_finish(big5cns_stream* stream, unsigned char** out,
                                          size_t* out_left);

/* The fault of the last call that returned BIG5CNS_FAULT; BIG5CNS_NO_FAULT
   after any other return, and for a stream that calls are refused. */
BIG5CNS_API big5cns_fault big5cns_last_fault(const big5cns_stream* stream);

/* "incomplete hanzi", "invalid escape sequence", "" for no fault, and
   "unknown fault" for any other value. */
BIG5CNS_API const char* big5cns_fault_message(big5cns_fault_kind kind);

#ifdef __cplusplus
}
#endif

#endif
