#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# check.sh: the page's test in a real browser (web/test-browser/run.sh),
# for web/check.sh. Exits 77 with a message where chromium or node is missing.
set -eu
exec bash "$(dirname "$0")/../test-browser/run.sh"
