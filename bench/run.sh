#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# make bench: throughput beside cat, iconv and uconv, memory, instruction
# counts, and the micro-benchmarks. Writes build/bench/results/bench.md and
# bench.svg; with --docs, copies them to docs/ as well. Installs the
# Debian packages it needs where they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages cmake g++ gcc hyperfine valgrind icu-devtools gnuplot-nox libbenchmark-dev python3

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
# The npm package for its row, where the tools for it are (make web).
if . web/tools.sh && web_tools_missing >/dev/null; then sh web/build.sh >/dev/null; fi
python3 bench/run.py build/bench "$@"
