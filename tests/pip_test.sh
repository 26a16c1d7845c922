#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# pip_test.sh SOURCE: the README's pip installs, with no download, from a
# copy of the tree under git: into a venv of Debian's python3 with its
# site packages; into one with setuptools and wheel of its own (as another
# python3 would have them); editable. Each converts, and none leaves a file
# that git does not ignore. A venv without wheel stops with a message that
# says what to install.
set -eu
src=$1
python=${PYTHON:-/usr/bin/python3}
"$python" -c 'import setuptools, venv, wheel' 2>/dev/null ||
    { echo "skipped: no setuptools, venv or wheel for $python"; exit 77; }
command -v git >/dev/null || { echo "skipped: git is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "pip install: $*"; exit 1; }
mkdir "$tmp/src"
for f in .gitignore pyproject.toml setup.py README.md python include common big5tocns cnstobig5 lib; do
    cp -r "$src/$f" "$tmp/src/"
done
find "$tmp/src" -name __pycache__ -prune -exec rm -rf {} + -o -name '*.so' -exec rm -f {} +
git -C "$tmp/src" init -q
git -C "$tmp/src" add -A
git -C "$tmp/src" -c user.name=t -c user.email=t@t commit -qm tree

converts() { # VENV: the module there converts, from the place it should
    got=$("$1/bin/python" -c 'import big5cns; print(big5cns.big5_to_cns(b"\xa4@").hex())')
    [ "$got" = "1b24284744211b2842" ] || fail "$1: the module gave $got"
    where=$("$1/bin/python" -c 'import big5cns; print(big5cns.__file__)')
    case $where in "$2"*) ;; *) fail "$1: the module came from $where" ;; esac
}
left() { # nothing that git would take up
    out=$(git -C "$tmp/src" status --porcelain)
    [ -z "$out" ] || fail "left in the tree: $out"
}

# The README's recipe, from the source folder.
cd "$tmp/src"
"$python" -m venv --system-site-packages "$tmp/debian"
"$tmp/debian/bin/pip" install -q --no-build-isolation --no-index .
converts "$tmp/debian" "$tmp/debian/"
left

# Another python3's venv: setuptools and wheel of its own, no site packages.
"$python" -m venv "$tmp/own"
if "$tmp/own/bin/pip" install -q --no-build-isolation --no-index . >"$tmp/out" 2>&1; then
    fail "went on without wheel"
fi
grep -q "big5cns: building the module needs the wheel package.*apt-get install python3-setuptools python3-wheel" \
    "$tmp/out" || fail "no clear message without wheel: $(cat "$tmp/out")"
wheels=/usr/share/python-wheels
if ls $wheels/wheel-*.whl >/dev/null 2>&1; then
    "$tmp/own/bin/pip" install -q --no-index $wheels/wheel-*.whl
    "$tmp/own/bin/pip" install -q --no-build-isolation --no-index .
    converts "$tmp/own" "$tmp/own/"
    own="a venv with its own setuptools and wheel"
else
    own="not a venv with its own wheel (no python3-wheel-whl)"
fi
left

# Editable: the module from the tree itself.
"$tmp/debian/bin/pip" install -q --no-build-isolation --no-index -e .
converts "$tmp/debian" "$tmp/src/python/big5cns/"
left
echo "pip install: Debian's python3, $own, editable; a clear message without wheel"
