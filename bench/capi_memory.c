/* SPDX-License-Identifier: BSD-2-Clause */
/* capi_memory b2c|c2b|memcpy FILE ROUNDS: converts the file's bytes in memory
   into memory through the C interface, with no system call in the timed
   part, ROUNDS times; prints the best round's seconds. memcpy copies the
   same bytes instead: the floor beside which the conversion stands. */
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

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FILE* f = fopen(argv[2], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* in = malloc((size_t)size);
    size_t room = 4 * (size_t)size + 256;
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
