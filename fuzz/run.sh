#!/usr/bin/env bash
# make fuzz: each libFuzzer target for FUZZ_SECONDS (default 60), from the
# committed seeds; what it finds new stays in build/fuzz/corpus-TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

scripts/need-packages clang libclang-rt-14-dev cmake make

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
for target in big5tocns cnstobig5 roundtrip paths; do
    work=build/fuzz/corpus-$target
    mkdir -p "$work"
    echo "== fuzz_$target for ${seconds}s"
    build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=16384 -print_final_stats=1 \
        "$work" "fuzz/corpus/$target" 2>&1 | grep -E 'stat::number_of_executed_units|Done|ERROR|finding' || true
    # A finding leaves a crash- file behind and a non-zero status above.
    if ls crash-* leak-* timeout-* >/dev/null 2>&1; then
        echo "fuzz_$target: finding saved in $(ls crash-* leak-* timeout-* 2>/dev/null | head -1)" >&2
        exit 1
    fi
done
