#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# abi_test.sh SOURCE WORK [--update]: builds the shared library with debug
# information in WORK and compares its ABI with the committed baseline,
# lib/big5cns.abi, through abidiff: any change but an addition fails. With
# --update, writes the baseline instead (make abi-baseline). The dump holds
# the public header's types alone, and no path of this machine.
set -eu
src=$1
work=$2
for tool in abidw abidiff; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed (abigail-tools)"; exit 77; }
done
# Debug: the ABI is the same at every level, and -O0 builds fastest. The
# paths of the sources and the build are mapped away, so that the dump is
# the same wherever it is made.
src=$(cd "$src" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
map="-ffile-prefix-map=$src/= -ffile-prefix-map=$work/="
cmake -S "$src" -B "$work" -DCMAKE_BUILD_TYPE=Debug -DBIG5CNS_TESTS=OFF \
      -DCMAKE_CXX_FLAGS="$map" >/dev/null
cmake --build "$work" --target big5cns_shared -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --suppressions "$src/lib/big5cns.abignore" \
      "$work/lib/libbig5cns.so" > "$work/current.abi"
if [ "${3:-}" = --update ]; then
    cp "$work/current.abi" "$src/lib/big5cns.abi"
    echo "baseline written: $src/lib/big5cns.abi"
    exit 0
fi
if abidiff --no-added-syms "$src/lib/big5cns.abi" "$work/current.abi" > "$work/report"; then
    echo "ABI: as the baseline, or added to"
else
    echo "ABI: changed beside lib/big5cns.abi"
    cat "$work/report"
    exit 1
fi
