/* SPDX-License-Identifier: BSD-2-Clause */
/* capi_memory b2c|c2b|memcpy FILE ROUNDS [IN OUT]: converts the file's bytes
   in memory into memory through the C interface, with no system call in the
   timed part, ROUNDS times; prints the best round's seconds. memcpy copies
   the same bytes instead: the floor beside which the conversion stands.
   With IN and OUT, the input goes in chunks of IN bytes into an output
   buffer of OUT bytes, emptied whenever it is full, as an embedder's loop
   does; without, one call takes the whole. */
#define _POSIX_C_SOURCE 199309L
#include <big5cns.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The whole of in through s in chunks of in_chunk into a buffer of room
   bytes at out, taken away (not copied) whenever it fills. */
static void convert_in_chunks(big5cns_stream* s, const unsigned char* in, size_t size,
                              size_t in_chunk, unsigned char* out, size_t room) {
    big5cns_status st;
    unsigned char* o = out;
    size_t out_left = room;
    while (size > 0) {
        size_t left = size < in_chunk ? size : in_chunk, was = left;
        while ((st = big5cns_convert(s, &in, &left, &o, &out_left)) != BIG5CNS_OK) {
            if (st == BIG5CNS_INVALID_CALL) return;
            if (st == BIG5CNS_OUTPUT_FULL) o = out, out_left = room;
        }
        size -= was;
    }
    while ((st = big5cns_finish(s, &o, &out_left)) != BIG5CNS_OK) {
        if (st == BIG5CNS_INVALID_CALL) return;
        o = out, out_left = room;
    }
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) return 2;
    size_t in_chunk = argc == 6 ? (size_t)atol(argv[4]) : 0,
           out_room = argc == 6 ? (size_t)atol(argv[5]) : 0;
    FILE* f = fopen(argv[2], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* in = malloc((size_t)size);
    size_t room = big5cns_output_bound(BIG5CNS_BIG5_TO_CNS, (size_t)size);
    unsigned char* out = malloc(room);
    if (!in || !out || fread(in, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    memset(out, 0, room); /* the pages in place before the first round */
    int copy = strcmp(argv[1], "memcpy") == 0;
    big5cns_direction d = strcmp(argv[1], "c2b") == 0 ? BIG5CNS_CNS_TO_BIG5 : BIG5CNS_BIG5_TO_CNS;
    double best = 1e30;
    for (int r = atoi(argv[3]); r > 0; --r) {
        double t = now();
        if (copy) {
            memcpy(out, in, (size_t)size);
        } else if (in_chunk) {
            big5cns_stream s;
            big5cns_init(&s, d);
            convert_in_chunks(&s, in, (size_t)size, in_chunk, out, out_room);
        } else {
            big5cns_stream s;
            const unsigned char* p = in;
            size_t left = (size_t)size, out_left = room;
            unsigned char* o = out;
            big5cns_init(&s, d);
            while (big5cns_convert(&s, &p, &left, &o, &out_left) == BIG5CNS_FAULT) continue;
            while (big5cns_finish(&s, &o, &out_left) == BIG5CNS_FAULT) continue;
        }
        t = now() - t;
        if (t < best) best = t;
    }
    printf("%.6f\n", best);
    return 0;
}
