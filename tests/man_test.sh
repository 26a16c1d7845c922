#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# man_test.sh VERSION PAGE...: each page names the version being built, and
# mandoc finds nothing in it but what it cannot check here (pages of other
# programs) and the named system that the version line needs.
set -eu
version=$1
shift
command -v mandoc >/dev/null || { echo "skipped: mandoc is not installed"; exit 77; }
for page in "$@"; do
    grep -q "^\.Os big5cns $version\$" "$page" || { echo "$page: .Os is not big5cns $version"; exit 1; }
    grep -q "describes big5cns $version\|appeared in big5cns $version" "$page" ||
        { echo "$page: no version line for $version"; exit 1; }
done
found=$(mandoc -T lint -W all "$@" 2>&1 |
    grep -v -e 'referenced manual not found' -e 'operating system explicitly specified' \
        -e 'outdated mandoc.db' || true)
[ -z "$found" ] || { echo "$found"; exit 1; }
echo "manual pages: clean, version $version"
