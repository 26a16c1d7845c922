#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# build.sh: big5cns.wasm with Debian's clang, lld and wasi-libc, the npm
# package around it in build/web/package, its tarball in build/web, and
# then the page (web/page/build.sh), where there is one. Installs the
# Debian packages it needs where they are missing; downloads nothing but
# the npm packages of package-lock.json, once.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
out=build/web
jobs=$(nproc 2>/dev/null || echo 2)
. web/tools.sh
# shellcheck disable=SC2086
scripts/need-packages $WASM_PACKAGES
if ! missing=$(web_tools_missing); then
    echo "web/build.sh: missing: $missing (Node 18 or later, with npm)" >&2
    exit 1
fi

cmake -S . -B "$out/cmake" -Wno-dev --toolchain "$root/cmake/wasm32-wasi.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBIG5CNS_TESTS=OFF >/dev/null
cmake --build "$out/cmake" -j "$jobs" --target big5cns_wasm

# TypeScript, from the lock file, when it is not there yet or has changed.
if [ ! -e web/node_modules/.package-lock.json ] ||
    [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund --silent)
fi
rm -rf "$out/package"
web/node_modules/.bin/tsc -p web
cp "$out/cmake/web/big5cns.wasm" web/README.md LICENSE "$out/package/"
# The package is the library's version, as big5cns.h gives it.
node -e '
const fs = require("fs");
const [, header, from, to] = process.argv;
const version = fs.readFileSync(header, "latin1").match(/#define BIG5CNS_VERSION "([^"]+)"/)[1];
const manifest = JSON.parse(fs.readFileSync(from, "utf8"));
fs.writeFileSync(to, JSON.stringify({ ...manifest, version }, null, 2) + "\n");
' include/big5cns.h web/package.json "$out/package/package.json"
(cd "$out" && rm -f big5cns-*.tgz && npm pack ./package --silent >/dev/null)

if [ -f web/page/build.sh ]; then sh web/page/build.sh; fi
echo "built $out/package and $(ls "$out"/big5cns-*.tgz)"
