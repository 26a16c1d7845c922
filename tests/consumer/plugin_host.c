/* SPDX-License-Identifier: BSD-2-Clause */
/* plugin_host PLUGIN: linked to the shared library, loads a plugin that
   holds the static one with RTLD_LOCAL, calls it, and prints what it gave
   in hex. */
#include <big5cns.h>
#include <dlfcn.h>
#include <stdio.h>

typedef size_t convert_fn(const unsigned char*, size_t, unsigned char*, size_t);

int main(int argc, char** argv) {
    const unsigned char in[] = {0xA4, 0x40};
    unsigned char out[16];
    void* plugin;
    convert_fn* to_cns;
    size_t n;
    if (argc != 2 || big5cns_version_number() < 20100) return 2; /* needs the shared library */
    plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return 1;
    *(void**)&to_cns = dlsym(plugin, "plugin_to_cns");
    if (!to_cns) return 1;
    n = to_cns(in, sizeof in, out, sizeof out);
    for (size_t k = 0; k < n; ++k) printf("%02x", out[k]);
    printf("\n");
    return 0;
}
