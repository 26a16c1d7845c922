#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# make fuzz: each libFuzzer target for FUZZ_SECONDS (default 60), from the
# committed seeds; what it finds new stays in build/fuzz/corpus-TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

scripts/need-packages clang libclang-rt-14-dev cmake make
scripts/need-packages libsimde-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
for target in big5tocns cnstobig5 roundtrip paths stream capi paths_emulated stream_emulated; do
    if [ ! -x build/fuzz/fuzz/fuzz_$target ]; then
        echo "== fuzz_$target: not built (SIMDe is not installed)"
        continue
    fi
    work=build/fuzz/corpus-$target
    log=build/fuzz/fuzz_$target.log
    mkdir -p "$work"
    echo "== fuzz_$target for ${seconds}s"
    # A finding stops the target with a non-zero status and leaves its
    # input in build/fuzz/.
    if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=16384 \
        -print_final_stats=1 -artifact_prefix=build/fuzz/ "$work" "fuzz/corpus/${target%_emulated}" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fuzz_$target: finding, see $log" >&2
        exit 1
    fi
    grep -E 'stat::number_of_executed_units|^Done' "$log"
done
