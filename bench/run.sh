#!/usr/bin/env bash
# make bench: throughput beside cat, iconv and uconv, memory, instruction
# counts, and the micro-benchmarks. Writes docs/bench.md and docs/bench.svg.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for p in hyperfine valgrind icu-devtools gnuplot-nox libbenchmark-dev python3 linux-perf; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
python3 bench/run.py build/bench "$@"
