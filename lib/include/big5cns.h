/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * big5cns: Big5 text to and from the 7-bit CNS text stream, as a C
 * interface (C99, and C++).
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
 */
#ifndef BIG5CNS_H
#define BIG5CNS_H

#include <stddef.h>
#include <stdint.h>

#define BIG5CNS_VERSION_MAJOR 1
#define BIG5CNS_VERSION_MINOR 1
#define BIG5CNS_VERSION_PATCH 0
#define BIG5CNS_VERSION "1.1.0"
/* major * 10000 + minor * 100 + patch */
#define BIG5CNS_VERSION_NUMBER 10100

#ifdef __cplusplus
extern "C" {
#endif

typedef enum big5cns_direction {
    BIG5CNS_BIG5_TO_CNS = 0, /* Big5 text in, the CNS text stream out */
    BIG5CNS_CNS_TO_BIG5 = 1  /* the CNS text stream in, Big5 text out */
} big5cns_direction;

typedef enum big5cns_status {
    BIG5CNS_OK = 0,          /* all input taken (convert), or the stream ended (finish) */
    BIG5CNS_OUTPUT_FULL = 1, /* no room left in the output: make room, call again */
    BIG5CNS_FAULT = 2        /* a fault of the input: see big5cns_last_fault, call again */
} big5cns_status;

typedef enum big5cns_fault_kind {
    BIG5CNS_NO_FAULT = 0,
    BIG5CNS_INCOMPLETE_HANZI = 1, /* the input ended after a lead byte or a row byte */
    BIG5CNS_INVALID_ESCAPE = 2    /* an ESC that begins no designator (CNS to Big5 only) */
} big5cns_fault_kind;

typedef struct big5cns_fault {
    big5cns_fault_kind kind;
    uint64_t offset; /* of the fault's first byte, from the start of the stream */
} big5cns_fault;

/* The state of one stream; its contents are private. */
typedef struct big5cns_stream {
    union {
        unsigned char bytes[96];
        uint64_t align_u64;
        void* align_pointer;
    } opaque;
} big5cns_stream;

/* The library's version, as BIG5CNS_VERSION: it may be newer than the
   header a program was built with. */
const char* big5cns_version(void);

/* Starts a stream in the given direction. */
void big5cns_init(big5cns_stream* stream, big5cns_direction direction);

/* Converts from *in (*in_left bytes) to *out (room for *out_left), moving
   both pointers on and lowering both counts by the bytes taken and given.
   Output bytes past those given may have been written to. */
big5cns_status big5cns_convert(big5cns_stream* stream, const unsigned char** in, size_t* in_left,
                               unsigned char** out, size_t* out_left);

/* Ends the stream: the output left, and for Big5 to CNS the return to ASCII
   (ESC ( B) when the stream is in a plane. Returns BIG5CNS_OUTPUT_FULL
   until all of it fits; then BIG5CNS_FAULT once if the input ended inside
   a character or an escape sequence, and BIG5CNS_OK. */
big5cns_status big5cns_finish(big5cns_stream* stream, unsigned char** out, size_t* out_left);

/* The fault of the last call that returned BIG5CNS_FAULT; BIG5CNS_NO_FAULT
   after any other return. */
big5cns_fault big5cns_last_fault(const big5cns_stream* stream);

/* "incomplete hanzi", "invalid escape sequence", or "" for no fault. */
const char* big5cns_fault_message(big5cns_fault_kind kind);

#ifdef __cplusplus
}
#endif

#endif
