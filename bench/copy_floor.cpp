// SPDX-License-Identifier: BSD-2-Clause
// copy_floor: standard input to standard output unchanged, through the
// filters' own I/O: the same buffers, reads, writes and pipe sizes. What
// no filter can beat, the floor that each filter's figure is a fraction of.
#include "byteio.h"

#include <algorithm>
#include <cstring>

using namespace big5cns;

int main(int, char** argv) {
    io::start(argv, "copy_floor");
    while (io::Chunk chunk = io::in.read()) {
        for (std::size_t at = 0; at < chunk.size;) {
            std::uint8_t* o = io::out.reserve(io::STREAM_ROOM);
            const std::size_t n = std::min(chunk.size - at, io::out.room());
            std::memcpy(o, chunk.data + at, n);
            io::out.commit(o + n);
            at += n;
        }
    }
    return io::finish();
}
