/* SPDX-License-Identifier: BSD-2-Clause */
/* capi_filter b2c|c2b: standard input to standard output through the C
   interface, read in 64 KiB chunks, as an embedding program would. */
#define _GNU_SOURCE /* F_SETPIPE_SZ */
#include <big5cns.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static unsigned char out_buf[256 * 1024];

static int write_all(const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t done = write(STDOUT_FILENO, p, n);
        if (done <= 0) return -1;
        p += done, n -= (size_t)done;
    }
    return 0;
}

int main(int argc, char** argv) {
    static unsigned char chunk[64 * 1024];
    big5cns_stream s;
    unsigned char* out = out_buf;
    size_t room = sizeof out_buf;
    ssize_t n;
    big5cns_status status;
    /* Pipes of 1 MiB, as the programs have them. */
    (void)fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    big5cns_init(&s, argc > 1 && strcmp(argv[1], "c2b") == 0 ? BIG5CNS_CNS_TO_BIG5
                                                             : BIG5CNS_BIG5_TO_CNS);
    while ((n = read(STDIN_FILENO, chunk, sizeof chunk)) > 0) {
        const unsigned char* in = chunk;
        size_t left = (size_t)n;
        while ((status = big5cns_convert(&s, &in, &left, &out, &room)) != BIG5CNS_OK) {
            if (status == BIG5CNS_OUTPUT_FULL) {
                if (write_all(out_buf, (size_t)(out - out_buf))) return 1;
                out = out_buf, room = sizeof out_buf;
            }
        }
        if (room < 4096) { /* as the programs do: keep room for the bulk path */
            if (write_all(out_buf, (size_t)(out - out_buf))) return 1;
            out = out_buf, room = sizeof out_buf;
        }
    }
    while ((status = big5cns_finish(&s, &out, &room)) == BIG5CNS_OUTPUT_FULL) {
        if (write_all(out_buf, (size_t)(out - out_buf))) return 1;
        out = out_buf, room = sizeof out_buf;
    }
    return write_all(out_buf, (size_t)(out - out_buf)) ? 1 : 0;
}
