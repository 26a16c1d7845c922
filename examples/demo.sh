#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Converts the shipped Big5 sample to the CNS stream and back, showing each
# step, and checks that the text came back unchanged.
set -eu
build=${1:-build/release}
here=$(dirname "$0")
sample="$here/sample.big5"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

show() { # Big5 on a terminal: through iconv when it can, else cat -v
    if command -v iconv >/dev/null 2>&1; then iconv -f BIG5 -t UTF-8 "$1"; else cat -v "$1"; fi
}

echo "== The Big5 sample ($sample), shown as UTF-8:"
show "$sample"
echo
echo "== big5tocns < sample: the 7-bit CNS stream (cat -v shows ESC as ^[):"
"$build/bin/big5tocns" < "$sample" > "$tmp/sample.cns"
cat -v "$tmp/sample.cns"
echo
echo "== cnstobig5 < stream: Big5 again, shown as UTF-8:"
"$build/bin/cnstobig5" < "$tmp/sample.cns" > "$tmp/back.big5"
show "$tmp/back.big5"
echo
if cmp -s "$sample" "$tmp/back.big5"; then
    echo "== Round trip: the text came back byte for byte ($(wc -c < "$sample") bytes)."
else
    echo "== Round trip: the text did NOT come back unchanged:" >&2
    cmp "$sample" "$tmp/back.big5" >&2 || true
    exit 1
fi
