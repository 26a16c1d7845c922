/* SPDX-License-Identifier: BSD-2-Clause */
/* filter b2c|c2b: standard input to standard output through the C
   interface, each fault reported as the programs report it. Any other
   word gives a stream that every call refuses: the loops end on it. */
#include <big5cns.h>
#include <stdio.h>
#include <string.h>

static unsigned char buf[65536], *out = buf;
static size_t room = sizeof buf;

/* Writes out what a call gave, and reports its fault. */
static big5cns_status put(const big5cns_stream* s, big5cns_status st) {
    fwrite(buf, 1, (size_t)(out - buf), stdout);
    out = buf, room = sizeof buf;
    if (st == BIG5CNS_FAULT)
        fprintf(stderr, "%s\n", big5cns_fault_message(big5cns_last_fault(s).kind));
    if (st == BIG5CNS_INVALID_CALL) fprintf(stderr, "filter: refused\n");
    return st;
}

int main(int argc, char** argv) {
    static unsigned char chunk[65536];
    size_t n;
    big5cns_stream s;
    big5cns_status st;
    const char* way = argc > 1 ? argv[1] : "b2c";
    /* Its status unchecked here, to show that the loops end all the same. */
    (void)big5cns_init(&s, strcmp(way, "b2c") == 0   ? BIG5CNS_BIG5_TO_CNS
                           : strcmp(way, "c2b") == 0 ? BIG5CNS_CNS_TO_BIG5
                                                     : -1);
    while ((n = fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        const unsigned char* in = chunk;
        while ((st = put(&s, big5cns_convert(&s, &in, &n, &out, &room))) != BIG5CNS_OK)
            if (st == BIG5CNS_INVALID_CALL) return 2;
    }
    while ((st = put(&s, big5cns_finish(&s, &out, &room))) != BIG5CNS_OK)
        if (st == BIG5CNS_INVALID_CALL) return 2;
    return 0;
}
