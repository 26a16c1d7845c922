#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# make pictures: docs/mapping.svg, drawn from what the project's own offset
# table says (docs/mapping_data.cpp), a vector cell for every code.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/need-packages cmake g++ python3
cmake --preset release >/dev/null
cmake --build --preset release --target mapping_data >/dev/null
data=$(mktemp)
trap 'rm -f "$data"' EXIT
build/release/docs/mapping_data > "$data"
python3 docs/mapping_svg.py "$data" docs/mapping.svg
echo "wrote docs/mapping.svg"
