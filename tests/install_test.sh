#!/bin/sh
# install_test.sh BUILD SOURCE: installs into a temporary prefix, then
# builds and runs a consumer once with find_package and once with
# pkg-config.
set -eu
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
want="A440 -> 1-4421 -> A440"
"$src/scripts/need-packages" pkg-config

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/big5tocns bin/cnstobig5 share/man/man1/big5tocns.1 share/man/man1/cnstobig5.1 \
         include/big5cns/codespace.h; do
    [ -e "$tmp/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$src/tests/consumer" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/cmake" >/dev/null
got=$("$tmp/cmake/consumer")
[ "$got" = "$want" ] || { echo "find_package consumer: $got"; exit 1; }

pc=$(dirname "$(find "$tmp/prefix" -name big5cns.pc)")
flags=$(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs big5cns)
c++ -std=c++20 -o "$tmp/pkgconfig-consumer" "$src/tests/consumer/main.cpp" $flags
got=$("$tmp/pkgconfig-consumer")
[ "$got" = "$want" ] || { echo "pkg-config consumer: $got"; exit 1; }
echo "both consumers: $got"
