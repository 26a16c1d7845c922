#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# make pictures: docs/mapping.svg, drawn by gnuplot from what the project's
# own offset table says (docs/mapping_data.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/need-packages gnuplot-nox
cmake --preset release >/dev/null
cmake --build --preset release --target mapping_data >/dev/null
data=$(mktemp)
trap 'rm -f "$data"' EXIT
build/release/docs/mapping_data > "$data"
gnuplot <<PLOT
set terminal svg size 1100,640 font 'sans,12' background '#ffffff'
set output 'docs/mapping.svg'
set title 'Where big5tocns sends each Big5 code: lead byte by trail position'
set xlabel 'trail position (0-62: trail 0x40-0x7E, 63-156: trail 0xA1-0xFE)'
set ylabel 'lead byte'
set xrange [-0.5:156.5]
set yrange [0xF9+0.5:0xA1-0.5]
set ytics ("A1" 0xA1, "A4" 0xA4, "B0" 0xB0, "C0" 0xC0, "C6" 0xC6, "C9" 0xC9, "D0" 0xD0, "E0" 0xE0, "F0" 0xF0, "F9" 0xF9)
set xtics 0,20,156
set palette maxcolors 3
set palette defined (0 '#4c78a8', 1 '#f58518', 2 '#d62728')
set rmargin 18
set cbrange [0.5:3.5]
set cbtics ("plane 1" 1, "plane 2" 2, "shared CNS code" 3)
set style rectangle fillstyle noborder
plot '$data' using 2:1:3 with image notitle
PLOT
echo "wrote docs/mapping.svg"
