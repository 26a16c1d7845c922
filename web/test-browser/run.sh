#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# run.sh [ROOT]: the page of build/web/page/ in Debian's chromium, headless,
# opened as file://, against the programs and the C library of
# build/release/ (or of $BIG5CNS_BUILD). Installs the test's npm packages into
# build/web/test-browser/; skips (77) where node, npm or chromium is
# missing. CHROMIUM names the browser to use.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
here=$root/web/test-browser
work=$root/build/web/test-browser

skip() {
    echo "browser test skipped: $*" >&2
    exit 77
}
command -v node >/dev/null || skip "node is missing"
command -v npm >/dev/null || skip "npm is missing"
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$chromium" ] && [ -x "$chromium" ] || skip "chromium is missing (Debian: apt-get install chromium)"

page=$root/build/web/page/index.html
[ -f "$page" ] || { echo "$page is missing: run make web" >&2; exit 1; }
build=$(cd "$root" && realpath -m "${BIG5CNS_BUILD:-build/release}")
for p in bin/big5tocns bin/cnstobig5 lib/libbig5cns.a; do
    [ -e "$build/$p" ] || { echo "$build/$p is missing: run make build" >&2; exit 1; }
done
command -v cc >/dev/null || skip "cc is missing: the test builds a program on the C interface"

# The packages go beside the build, not into the source tree; a lockfile
# that has not changed since the last install is not installed again.
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi

export BIG5CNS_ROOT=$root BIG5CNS_BUILD=$build BIG5CNS_CHROMIUM=$chromium BIG5CNS_TEST_DEPS=$work
exec node --test "$here/page.test.mjs"
