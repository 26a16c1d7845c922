/* SPDX-License-Identifier: BSD-2-Clause */
/* A whole Big5 text in memory, converted to the CNS text stream in one
   call into a buffer of the size that the bound gives. */
#include <big5cns.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    /* A, A440, A441, C940, B, a newline, and a lead byte with no trail. */
    const char* text = "A\xA4@\xA4"
                       "A\xC9@B\n\xA4";
    size_t size = strlen(text);
    size_t room = big5cns_output_bound(BIG5CNS_BIG5_TO_CNS, size);
    unsigned char* out = malloc(room);
    big5cns_result r;
    big5cns_status st;
    if (!out) return 1;
    st = big5cns_convert_buffer(BIG5CNS_BIG5_TO_CNS, (const unsigned char*)text, size, out, room,
                                &r);
    if (st != BIG5CNS_OK && st != BIG5CNS_FAULT) return 1; /* not with the bound's room */
    fwrite(out, 1, r.written, stdout);
    if (st == BIG5CNS_FAULT)
        fprintf(stderr, "%llu fault(s), the first: %s at byte %llu\n", (unsigned long long)r.faults,
                big5cns_fault_message(r.first_fault.kind),
                (unsigned long long)r.first_fault.offset);
    free(out);
    return 0;
}
