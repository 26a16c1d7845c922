#!/usr/bin/env bash
# make bench: throughput beside cat, iconv and uconv, memory, instruction
# counts, and the micro-benchmarks. Writes docs/bench.md and docs/bench.svg.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages hyperfine valgrind icu-devtools gnuplot-nox libbenchmark-dev python3 linux-perf

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
python3 bench/run.py build/bench "$@"
