#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# ctest.sh BUILD: make check's run of the package's tests against the
# native build in BUILD: builds the package (web/build.sh) and runs
# web/check.sh. Exits 77, which ctest counts as skipped, with a message,
# where the tools are missing.
set -eu
cd "$(dirname "$0")/.."
. web/tools.sh
if ! missing=$(web_tools_missing); then
    echo "skipped: the web tests need $missing (make check-web says more)"
    exit 77
fi
sh web/build.sh >/dev/null
BIG5CNS_BUILD=$1 sh web/check.sh
