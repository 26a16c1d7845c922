/* SPDX-License-Identifier: BSD-2-Clause */
/* capi_faults b2c|c2b < INPUT: the faults that the C interface reports on
   the whole input, one "kind offset" line each (kind as in big5cns.h), for
   the package's tests to set beside its own. The output is dropped. */
#include <big5cns.h>

#include <stdio.h>
#include <string.h>

static void report(const big5cns_stream* s, big5cns_status status, unsigned char* buf,
                   unsigned char** out, size_t* room, size_t size) {
    if (status == BIG5CNS_FAULT) {
        big5cns_fault f = big5cns_last_fault(s);
        printf("%d %llu\n", (int)f.kind, (unsigned long long)f.offset);
    }
    *out = buf, *room = size;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    static unsigned char in_buf[1 << 16], out_buf[1 << 18];
    big5cns_stream s;
    if (big5cns_init(&s, strcmp(argv[1], "c2b") == 0 ? BIG5CNS_CNS_TO_BIG5 : BIG5CNS_BIG5_TO_CNS))
        return 2;
    unsigned char* out = out_buf;
    size_t room = sizeof out_buf, n;
    big5cns_status status;
    while ((n = fread(in_buf, 1, sizeof in_buf, stdin)) > 0) {
        const unsigned char* in = in_buf;
        while ((status = big5cns_convert(&s, &in, &n, &out, &room)) != BIG5CNS_OK) {
            if (status == BIG5CNS_INVALID_CALL) return 1;
            report(&s, status, out_buf, &out, &room, sizeof out_buf);
        }
    }
    while ((status = big5cns_finish(&s, &out, &room)) != BIG5CNS_OK) {
        if (status == BIG5CNS_INVALID_CALL) return 1;
        report(&s, status, out_buf, &out, &room, sizeof out_buf);
    }
    return ferror(stdin) || fflush(stdout) ? 1 : 0;
}
