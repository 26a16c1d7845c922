/* SPDX-License-Identifier: BSD-2-Clause */
/* A shared object with the static library inside: converts a buffer. */
#include <big5cns.h>

size_t plugin_to_cns(const unsigned char* in, size_t size, unsigned char* out, size_t room) {
    big5cns_stream s;
    unsigned char* o = out;
    big5cns_init(&s, BIG5CNS_BIG5_TO_CNS);
    big5cns_convert(&s, &in, &size, &o, &room);
    big5cns_finish(&s, &o, &room);
    return (size_t)(o - out);
}
