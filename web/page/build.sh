#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# build.sh: the page, as one file, build/web/page/index.html, from the
# package that web/build.sh has put in build/web/package.
set -eu
cd "$(dirname "$0")/../.."
package=build/web/package
node web/page/build.mjs --core "$package/core.js" --wasm "$package/big5cns.wasm" --out build/web/page
echo "built build/web/page/index.html"
