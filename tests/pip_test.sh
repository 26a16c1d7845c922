#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# pip_test.sh SOURCE: pip install . into a new virtual environment, with the
# system's setuptools and no download, then the module converts there.
set -eu
src=$1
python=${PYTHON:-/usr/bin/python3}
"$python" -c 'import setuptools, venv' 2>/dev/null ||
    { echo "skipped: no setuptools or venv for $python"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/src"
for f in pyproject.toml setup.py README.md python include common big5tocns cnstobig5 lib; do
    cp -r "$src/$f" "$tmp/src/"
done
"$python" -m venv --system-site-packages "$tmp/venv"
"$tmp/venv/bin/pip" install -q --no-build-isolation --no-index "$tmp/src"
got=$("$tmp/venv/bin/python" -c 'import big5cns; print(big5cns.big5_to_cns(b"\xa4@").hex())')
where=$("$tmp/venv/bin/python" -c 'import big5cns; print(big5cns.__file__)')
[ "$got" = "1b24284744211b2842" ] || { echo "pip install: the module gave $got"; exit 1; }
case $where in
"$tmp/venv/"*) echo "pip install: converts from $where" ;;
*) echo "pip install: the module came from $where"; exit 1 ;;
esac
