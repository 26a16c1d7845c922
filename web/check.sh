#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# check.sh: the package's tests under node --test, then the page's
# (web/page/check.sh), where there is one. Wants make build and make web.
set -eu
cd "$(dirname "$0")/.."
node --test web/test/*.test.mjs
if [ -f web/page/check.sh ]; then sh web/page/check.sh; fi
