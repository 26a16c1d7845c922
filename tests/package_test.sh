#!/bin/sh
# package_test.sh BUILD SOURCE: makes the .deb, checks its metadata and where its
# files go, and runs the unpacked programs.
set -eu
build=$1
"$2/scripts/need-packages" dpkg-dev # dpkg-shlibdeps, for the Depends field
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >/dev/null
deb=$(ls "$tmp"/*.deb)
info=$(dpkg-deb -I "$deb")
for field in "Package: big5cns" "Section: utils" "Architecture:" "Depends: libc6" "Maintainer:" "Description:"; do
    printf '%s\n' "$info" | grep -q "$field" || { echo "no '$field' in the control file"; exit 1; }
done
files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/big5tocns ./usr/bin/cnstobig5 ./usr/share/man/man1/big5tocns.1 \
         ./usr/share/man/man1/cnstobig5.1 ./usr/include/big5cns/big5tocns.h; do
    printf '%s\n' "$files" | grep -q " $f\$" || { echo "not in the package: $f"; exit 1; }
done
dpkg-deb -x "$deb" "$tmp/root"
got=$(printf 'A\244\100\n' | "$tmp/root/usr/bin/big5tocns" | "$tmp/root/usr/bin/cnstobig5" | od -An -tx1 | tr -d ' \n')
[ "$got" = "41a4400a" ] || { echo "unpacked programs gave $got"; exit 1; }
echo "package: $(basename "$deb")"
