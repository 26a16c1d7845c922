/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * big5cns: Big5 text to and from the 7-bit CNS text stream, as a C
 * interface (C99, and C++). This header and big5cns.hpp are the whole
 * public interface, and this header is its reference: big5cns(3) and the
 * README say the same. The shared library exports these functions alone.
 *
 * A whole text in memory takes one call, big5cns_convert_buffer, into an
 * output of big5cns_output_bound bytes. A text in chunks takes a stream:
 * a big5cns_stream that the caller owns. Nothing is allocated, and the
 * state between calls (the shift state, a lead or row byte, part of an
 * escape sequence, a unit that did not fit) stays in it. Input may come in
 * chunks of any size and output go to spans of any size: the bytes given
 * are those of the whole input converted at once. Any size works; rooms
 * of 4 KiB or more keep the conversion near the speed of one call.
 *
 *     big5cns_stream s;
 *     big5cns_status r;
 *     big5cns_init(&s, BIG5CNS_BIG5_TO_CNS);
 *     for each chunk:
 *         while ((r = big5cns_convert(&s, &in, &in_left, &out, &out_left)) != BIG5CNS_OK) {
 *             if (r == BIG5CNS_INVALID_CALL) stop: a fault of the program
 *             write out the output so far; on BIG5CNS_FAULT report big5cns_last_fault
 *         }
 *     while ((r = big5cns_finish(&s, &out, &out_left)) != BIG5CNS_OK) likewise
 *
 * Faults of the input never stop the conversion: a call returns
 * BIG5CNS_FAULT just after the faulty bytes, big5cns_last_fault() says
 * what and where, and the next call goes on.
 *
 * Memory: a call reads only the *in_left bytes at *in, which must all be
 * readable, and writes only the output bytes it gives: never past them,
 * whatever *out_left says. SIZE_MAX is a fine *out_left for an output
 * known to be large enough, such as one of big5cns_output_bound bytes, and
 * a guard page may follow it. The input and the output must not overlap.
 * A stream may be used by one thread at a time; distinct streams need no
 * lock.
 *
 * Every call has a defined answer: a call the stream cannot take (a NULL
 * or unknown argument, a NULL pointer with room or input behind it, a
 * stream that big5cns_init did not start or whose bytes were damaged, a
 * convert while a finish is unfinished) returns BIG5CNS_INVALID_CALL, and
 * changes nothing but the last fault, which is then none. It returns the
 * same however often it is repeated: a loop must stop on it.
 * See big5cns(3).
 */
#ifndef BIG5CNS_H
#define BIG5CNS_H

#include <stddef.h>
#include <stdint.h>

#define BIG5CNS_VERSION_MAJOR 2
#define BIG5CNS_VERSION_MINOR 1
#define BIG5CNS_VERSION_PATCH 0
#define BIG5CNS_VERSION "2.1.0"
/* major * 10000 + minor * 100 + patch */
#define BIG5CNS_VERSION_NUMBER 20100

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

/* The library's version as BIG5CNS_VERSION_NUMBER, to compare with it: a
   program built with 2.1 needs big5cns_version_number() >= 20100. Since
   2.1. */
BIG5CNS_API uint32_t big5cns_version_number(void);

/* The most output that in_size bytes of input can give: a whole text of
   in_size bytes, its end included, or one big5cns_convert of in_size
   bytes and the big5cns_finish after it, on a stream whose last call did
   not return BIG5CNS_OUTPUT_FULL. It is exact: some input and stream state
   give that much. For Big5 to CNS the worst is a lead byte held from the
   call before, then ASCII and hanzi of the two planes in turn, 10 bytes
   for 3, then ESC ( B. For CNS to Big5 it is in_size rounded up to even:
   a row byte held from the call before, then pairs; a whole text gives at
   most in_size. 0 for an unknown direction, or a bound that does not fit
   in a size_t. Since 2.1. */
BIG5CNS_API size_t big5cns_output_bound(big5cns_direction direction, size_t in_size);

/* The same as a constant expression, for sizes whose bound fits. */
#define BIG5CNS_OUTPUT_BOUND(direction, in_size)                                                   \
    ((direction) == BIG5CNS_CNS_TO_BIG5   ? ((in_size) + 1) / 2 * 2                                \
     : (direction) != BIG5CNS_BIG5_TO_CNS ? 0                                                      \
     : (in_size) == 0                     ? 3                                                      \
     : (in_size) == 2                     ? 10                                                     \
                                          : (in_size) / 3 * 10 + ((in_size) % 3 == 0   ? 5         \
                                                                  : (in_size) % 3 == 1 ? 9         \
                                                                                       : 11))

/* What big5cns_convert_buffer did. */
typedef struct big5cns_result {
    size_t written;            /* bytes written to out */
    size_t needed;             /* bytes that the whole output takes */
    uint64_t faults;           /* how many faults the input has */
    big5cns_fault first_fault; /* the first of them; BIG5CNS_NO_FAULT if none */
} big5cns_result;

/* Converts the whole text in (in_size bytes) in one direction to out (room
   for out_size), its end included, as a stream given it in one chunk and
   then finished would. Returns BIG5CNS_OK when all the output was written
   and the input had no fault, BIG5CNS_FAULT when it was written and the
   input had faults (result->faults of them, the first in
   result->first_fault), and BIG5CNS_OUTPUT_FULL when out is too small: out
   then holds the first out_size bytes of the output, nothing is written
   past them, and result->needed says how much room the whole output takes.
   BIG5CNS_INVALID_CALL for a NULL result, an unknown direction, or a NULL
   in or out with bytes behind it; result, if not NULL, is then all 0. An
   out of big5cns_output_bound(direction, in_size) bytes is always enough.
   Since 2.1. */
BIG5CNS_API big5cns_status big5cns_convert_buffer(big5cns_direction direction,
                                                  const unsigned char* in, size_t in_size,
                                                  unsigned char* out, size_t out_size,
                                                  big5cns_result* result);

/* Starts a stream in the given direction, at the start of a text. An
   unknown direction gives BIG5CNS_INVALID_CALL, and leaves a stream that
   every other call refuses. */
BIG5CNS_API big5cns_status big5cns_init(big5cns_stream* stream, big5cns_direction direction);

/* Converts from *in (*in_left bytes) to *out (room for *out_left), moving
   both pointers on and lowering both counts by the bytes taken and given.
   Nothing is written past the bytes given. BIG5CNS_OUTPUT_FULL means that
   the room is full to its last byte: make room and call again with the
   rest of the input. BIG5CNS_OK means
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
   a character (BIG5CNS_INCOMPLETE_HANZI: a lead or row byte) or inside an
   escape sequence (BIG5CNS_INVALID_ESCAPE), and BIG5CNS_OK. Until then,
   convert is refused, an empty chunk too. After BIG5CNS_OK the stream is
   as big5cns_init left it: the next call starts a new text, with offsets
   from 0. */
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
