/* SPDX-License-Identifier: BSD-2-Clause */
/* Calls the plugin, and prints what it gave in hex. */
#include <stdio.h>

size_t plugin_to_cns(const unsigned char* in, size_t size, unsigned char* out, size_t room);

int main(void) {
    const unsigned char in[] = {0xA4, 0x40};
    unsigned char out[16];
    size_t n = plugin_to_cns(in, sizeof in, out, sizeof out);
    for (size_t k = 0; k < n; ++k) printf("%02x", out[k]);
    printf("\n");
    return 0;
}
