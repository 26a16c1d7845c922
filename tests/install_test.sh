#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# install_test.sh BUILD SOURCE: installs into a temporary prefix, then builds
# programs against it with the default compilers: the C example through
# pkg-config with the shared library, the C++ example and a consumer through
# find_package, and a shared object with the static library inside.
set -eu
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for tool in pkg-config cc c++; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/big5tocns bin/cnstobig5 share/man/man1/big5tocns.1.gz share/man/man1/cnstobig5.1.gz \
         share/man/man3/big5cns.3.gz include/big5cns.h include/big5cns/codespace.h \
         include/big5cns/big5tocns_stream.h include/big5cns/cnstobig5_stream.h; do
    [ -e "$tmp/prefix/$f" ] || fail "not installed: $f"
done
lib=$(dirname "$(find "$tmp/prefix" -name libbig5cns.a)")
export LD_LIBRARY_PATH="$lib"

# What the examples must print: the programs' output on the same bytes.
want_c=$(printf 'A\244\100\244\101\311\100B\n\244' | "$tmp/prefix/bin/big5tocns" 2>/dev/null | od -An -tx1)
want_cpp=$(printf 'a\033$(GD!D"\033(Bb\033(J\n' | "$tmp/prefix/bin/cnstobig5" 2>/dev/null | od -An -tx1)

# C, through pkg-config: the shared library.
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs big5cns)
cc -std=c99 -Wall -Werror -o "$tmp/chunks_c" "$src/examples/chunks.c" $flags
readelf -d "$tmp/chunks_c" | grep -q 'NEEDED.*libbig5cns.so.1' || fail "C example: not linked to libbig5cns.so.1"
[ "$("$tmp/chunks_c" 2>"$tmp/err" | od -An -tx1)" = "$want_c" ] || fail "C example: wrong output"
[ "$(cat "$tmp/err")" = "incomplete hanzi at byte 9" ] || fail "C example: $(cat "$tmp/err")"

# C++, through find_package, with c++ in its default standard mode.
cmake -S "$src/tests/consumer" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
      -DEXAMPLES="$src/examples" >/dev/null
cmake --build "$tmp/cmake" >/dev/null
[ "$("$tmp/cmake/consumer")" = "A440 -> 1-4421 -> A440" ] || fail "consumer: $("$tmp/cmake/consumer")"
[ "$("$tmp/cmake/chunks_cpp" 2>"$tmp/err" | od -An -tx1)" = "$want_cpp" ] || fail "C++ example: wrong output"
[ "$(cat "$tmp/err")" = "invalid escape sequence at byte 13" ] || fail "C++ example: $(cat "$tmp/err")"
[ "$("$tmp/cmake/chunks_c" 2>/dev/null | od -An -tx1)" = "$want_c" ] || fail "C example, static: wrong output"

# The README's examples, as written: the same as the files, and they build.
block() { awk -v fence="\`\`\`$1" '/^## As a library/ { lib = 1 } lib && $0 == fence { on = 1; next }
                                    on && /^```/ { exit } on' "$src/README.md"; }
block c > "$tmp/readme.c"
block cpp > "$tmp/readme.cpp"
tail -n +2 "$src/examples/chunks.c" | cmp -s - "$tmp/readme.c" || fail "README: the C example differs from examples/chunks.c"
tail -n +2 "$src/examples/chunks.cpp" | cmp -s - "$tmp/readme.cpp" || fail "README: the C++ example differs from examples/chunks.cpp"
cc -std=c99 -Wall -Werror -o "$tmp/readme_c" "$tmp/readme.c" $flags
c++ -Wall -Werror -o "$tmp/readme_cpp" "$tmp/readme.cpp" $flags
[ "$("$tmp/readme_c" 2>/dev/null | od -An -tx1)" = "$want_c" ] || fail "README C example: wrong output"
[ "$("$tmp/readme_cpp" 2>/dev/null | od -An -tx1)" = "$want_cpp" ] || fail "README C++ example: wrong output"

# The static library inside a shared object.
cc -shared -fPIC -I"$tmp/prefix/include" -o "$tmp/libplugin.so" "$src/tests/consumer/plugin.c" \
   "$lib/libbig5cns.a"
cc -o "$tmp/plugin_main" "$src/tests/consumer/plugin_main.c" -L"$tmp" -lplugin
got=$(LD_LIBRARY_PATH="$tmp" "$tmp/plugin_main")
[ "$got" = "1b24284744211b2842" ] || fail "plugin: $got"
echo "consumers: C and C++ examples, find_package, pkg-config, static inside a shared object"
