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
         share/man/man3/big5cns.3.gz; do
    [ -e "$tmp/prefix/$f" ] || fail "not installed: $f"
done
headers=$(cd "$tmp/prefix/include" && find . -type f | sort | tr '\n' ' ')
[ "$headers" = "./big5cns.h ./big5cns.hpp " ] || fail "installed headers: $headers"
lib=$(dirname "$(find "$tmp/prefix" -name libbig5cns.a)")
export LD_LIBRARY_PATH="$lib"

# What the examples must print: the programs' output on the same bytes.
want_c=$(printf 'A\244\100\244\101\311\100B\n\244' | "$tmp/prefix/bin/big5tocns" 2>/dev/null | od -An -tx1)
want_cpp=$(printf 'a\033$(GD!D"\033(Bb\033(J\n' | "$tmp/prefix/bin/cnstobig5" 2>/dev/null | od -An -tx1)

# C, through pkg-config: the shared library.
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs big5cns)
cc -std=c99 -Wall -Werror -o "$tmp/chunks_c" "$src/examples/chunks.c" $flags
readelf -d "$tmp/chunks_c" | grep -q 'NEEDED.*libbig5cns.so.2' || fail "C example: not linked to libbig5cns.so.2"

# The shared library exports the C interface alone, in its version node.
exports=$(nm -D --defined-only "$lib/libbig5cns.so" | awk '{ print $3 }' | grep -v '^big5cns_[a-z_]*@@BIG5CNS_2$' | grep -v '^BIG5CNS_2$' || true)
[ -z "$exports" ] || fail "exported beside the C interface: $exports"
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
# It exports the C interface and its own function, and pins nothing: no
# unique symbol that would keep it loaded after dlclose.
exports=$(nm -D --defined-only "$tmp/libplugin.so" | awk '{ print $3 }' | grep -v '^big5cns_' | grep -v '^plugin_to_cns$' || true)
[ -z "$exports" ] || fail "plugin exports: $exports"
unique=$(readelf -sW "$tmp/libplugin.so" | grep UNIQUE || true)
[ -z "$unique" ] || fail "plugin holds unique symbols: $unique"

# The README's build against an install in a prefix of its own, as written,
# with a temporary folder for /opt/big5cns, and make install as it runs.
section() { awk -v fence="\`\`\`$1" '/^### Building against an install/ { on = 1 } /^### The ABI/ { on = 0 }
                                      on && $0 == fence { copy = 1; next } copy && /^```/ { copy = 0; print "#" } copy' "$src/README.md"; }
mkdir "$tmp/app"
cp "$src/examples/chunks.c" "$tmp/app/app.c"
section cmake | sed '$d' > "$tmp/app/CMakeLists.txt"
section sh | sed "s|/opt/big5cns|$tmp/opt|g" > "$tmp/app/commands.sh"
[ "$(grep -c . "$tmp/app/commands.sh")" -ge 8 ] || fail "README: the commands of the prefix section are missing"
got=$(cd "$tmp/app" && env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH build="$build" sh -euc '
    make() { [ "$1" = install ] && command cmake --install "$build" --prefix "${2#PREFIX=}" >/dev/null; }
    cmake() { command cmake "$@" >/dev/null; }
    . ./commands.sh' 2>/dev/null | od -An -tx1 | tr -d " \n")
[ "$got" = "$(printf '%s%s' "$want_c" "$want_c" | tr -d ' \n')" ] || fail "README prefix section: wrong output: $got"
# The Python module where the README's PYTHONPATH for a prefix finds it,
# with its library and its metadata.
if find "$tmp/prefix" -name _big5cns.abi3.so | grep -q .; then
    minor=$(/usr/bin/python3 -c 'import sys; print(sys.version_info.minor)')
    path=$(sed -n 's/^export PYTHONPATH=\$HOME\/opt\/\([^ ]*\).*/\1/p' "$src/README.md" | sed "s/python3\.11/python3.$minor/")
    [ -n "$path" ] || fail "README: no PYTHONPATH for a prefix"
    got=$(cd "$tmp" && env -u LD_LIBRARY_PATH PYTHONPATH="$tmp/prefix/$path" /usr/bin/python3 -c \
        'import big5cns, importlib.metadata as m; print(big5cns.big5_to_cns(b"\xa4@").hex(), m.version("big5cns"))')
    [ "$got" = "1b24284744211b2842 2.0.0" ] || fail "the installed Python module, by the README's PYTHONPATH, gave $got"
fi
echo "consumers: C and C++ examples, find_package, pkg-config, static inside a shared object, the README's prefix section"
