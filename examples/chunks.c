/* SPDX-License-Identifier: BSD-2-Clause */
/* Big5 text given in chunks, converted to the CNS text stream through the
   C interface into a small output buffer. */
#include <big5cns.h>
#include <stdio.h>
#include <string.h>

static unsigned char buf[8], *out = buf;
static size_t room = sizeof buf;

/* Writes out what a call gave, and reports its fault. */
static big5cns_status put(const big5cns_stream* s, big5cns_status status) {
    fwrite(buf, 1, (size_t)(out - buf), stdout);
    out = buf, room = sizeof buf;
    if (status == BIG5CNS_FAULT) {
        big5cns_fault f = big5cns_last_fault(s);
        fprintf(stderr, "%s at byte %llu\n", big5cns_fault_message(f.kind),
                (unsigned long long)f.offset);
    }
    return status;
}

int main(void) {
    /* A, A440, A441, C940, B, a newline, and a lead byte with no trail;
       A441 is cut between the chunks. */
    const char* chunks[] = {"A\xA4@\xA4", "A\xC9@B\n\xA4"};
    big5cns_stream s;
    big5cns_status st;
    if (big5cns_init(&s, BIG5CNS_BIG5_TO_CNS) != BIG5CNS_OK) return 1;
    for (size_t k = 0; k < 2; ++k) {
        const unsigned char* in = (const unsigned char*)chunks[k];
        size_t left = strlen(chunks[k]);
        while ((st = put(&s, big5cns_convert(&s, &in, &left, &out, &room))) != BIG5CNS_OK)
            if (st == BIG5CNS_INVALID_CALL) return 1; /* repeats: never loop on it */
    }
    while ((st = put(&s, big5cns_finish(&s, &out, &room))) != BIG5CNS_OK)
        if (st == BIG5CNS_INVALID_CALL) return 1;
    return 0;
}
