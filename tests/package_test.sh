#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# package_test.sh BUILD [lintian]: makes the .debs twice, checks that the two
# runs give the same bytes, what each package holds and its metadata, and
# runs the unpacked programs; with "lintian", that lintian reports no error
# and no warning on any of them.
set -eu
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps ${2:-}; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$*"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/one" >/dev/null
if [ "${2:-}" = lintian ]; then
    out=$(lintian "$tmp"/one/*.deb 2>&1 | grep -v 'running with root privileges' || true)
    [ -z "$out" ] || fail "lintian: $out"
    echo "lintian: no error and no warning on $(ls "$tmp/one" | grep -c '\.deb$') packages"
    exit 0
fi
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/two" >/dev/null
for deb in "$tmp"/one/*.deb; do
    cmp -s "$deb" "$tmp/two/$(basename "$deb")" || fail "not reproducible: $(basename "$deb")"
done

holds() { # PACKAGE FILE...: each file is in the package
    deb=$(ls "$tmp"/one/"$1"_*.deb) || fail "no package $1"
    shift
    files=$(dpkg-deb -c "$deb")
    for f in "$@"; do
        printf '%s\n' "$files" | grep -q " \./$f\( ->.*\)\?\$" || fail "not in $(basename "$deb"): $f"
    done
}
lib=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
holds big5cns usr/bin/big5tocns usr/bin/cnstobig5 usr/share/man/man1/big5tocns.1.gz \
    usr/share/man/man1/cnstobig5.1.gz usr/share/doc/big5cns/copyright \
    usr/share/doc/big5cns/changelog.Debian.gz
holds libbig5cns2 "$lib/libbig5cns.so.2" "$lib/libbig5cns.so.$version" \
    usr/share/doc/libbig5cns2/copyright
holds libbig5cns-dev usr/include/big5cns.h usr/include/big5cns.hpp \
    "$lib/libbig5cns.a" "$lib/libbig5cns.so" "$lib/pkgconfig/big5cns.pc" \
    "$lib/cmake/big5cns/big5cnsConfig.cmake" usr/share/man/man3/big5cns.3.gz
headers=$(dpkg-deb -c "$tmp"/one/libbig5cns-dev_*.deb | grep -o '\./usr/include/.*[^/]$' | sort | tr '\n' ' ')
[ "$headers" = "./usr/include/big5cns.h ./usr/include/big5cns.hpp " ] || fail "headers beside the public two: $headers"
if ls "$tmp"/one/python3-big5cns_*.deb >/dev/null 2>&1; then
    holds python3-big5cns usr/lib/python3/dist-packages/big5cns/__init__.py \
        usr/lib/python3/dist-packages/big5cns/_big5cns.abi3.so \
        usr/lib/python3/dist-packages/big5cns/py.typed usr/share/doc/python3-big5cns/copyright \
        usr/lib/python3/dist-packages/big5cns-$version.dist-info/METADATA
    # Byte code made on install and removed on removal, by Debian's tools.
    dpkg-deb -e "$tmp"/one/python3-big5cns_*.deb "$tmp/control"
    grep -q "^ *py3compile -p python3-big5cns" "$tmp/control/postinst" || fail "postinst: no py3compile"
    grep -q "^ *py3clean -p python3-big5cns" "$tmp/control/prerm" || fail "prerm: no py3clean"
    [ -x "$tmp/control/postinst" ] && [ -x "$tmp/control/prerm" ] || fail "scripts not executable"
    dpkg-deb -I "$tmp"/one/python3-big5cns_*.deb | grep -q "Depends: libbig5cns2 (>= " ||
        fail "python3-big5cns does not depend on the library"
    # The module of the packages, unpacked with its library, converts.
    dpkg-deb -x "$tmp"/one/libbig5cns2_*.deb "$tmp/py"
    dpkg-deb -x "$tmp"/one/python3-big5cns_*.deb "$tmp/py"
    got=$(env -u LD_LIBRARY_PATH PYTHONPATH="$tmp/py/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
        'import big5cns, importlib.metadata as m; print(big5cns.big5_to_cns(b"\xa4@").hex(), m.version("big5cns"))')
    [ "$got" = "1b24284744211b2842 $version" ] || fail "the packaged Python module gave $got"
fi
info=$(dpkg-deb -I "$tmp"/one/big5cns_*.deb)
for field in "Package: big5cns" "Section: utils" "Architecture:" "Depends: libc6" "Maintainer:" "Description:"; do
    printf '%s\n' "$info" | grep -q "$field" || fail "no '$field' in the control file"
done
dpkg-deb -I "$tmp"/one/libbig5cns-dev_*.deb | grep -q "Depends: libbig5cns2 (= " || fail "dev does not depend on the library"

dpkg-deb -x "$tmp"/one/big5cns_*.deb "$tmp/root"
got=$(printf 'A\244\100\n' | "$tmp/root/usr/bin/big5tocns" | "$tmp/root/usr/bin/cnstobig5" | od -An -tx1 | tr -d ' \n')
[ "$got" = "41a4400a" ] || fail "unpacked programs gave $got"
echo "packages: $(cd "$tmp/one" && ls *.deb | tr '\n' ' ')reproducible"
