#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# install_test.sh BUILD SOURCE: installs into a temporary prefix, then builds
# programs against it with the default compilers: every example and the
# README's blocks through pkg-config with the shared library, the C++
# example and a consumer through find_package, a static program, and a
# shared object with the static library inside, loaded by a host.
set -eu
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for tool in pkg-config cc c++; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
fail() { echo "$*"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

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

# The shared library exports the C interface alone, each function in the
# version node of the release that added it.
exports=$(nm -D --defined-only "$lib/libbig5cns.so" | awk '{ print $3 }' | sort | tr '\n' ' ')
want="BIG5CNS_2 BIG5CNS_2.1 big5cns_convert@@BIG5CNS_2 big5cns_convert_buffer@@BIG5CNS_2.1 \
big5cns_fault_message@@BIG5CNS_2 big5cns_finish@@BIG5CNS_2 big5cns_init@@BIG5CNS_2 \
big5cns_last_fault@@BIG5CNS_2 big5cns_output_bound@@BIG5CNS_2.1 big5cns_version@@BIG5CNS_2 \
big5cns_version_number@@BIG5CNS_2.1 "
[ "$exports" = "$want" ] || fail "exported: $exports"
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

# The other examples: a whole text in one call in C and C++, and the
# filter, also on a stream that every call refuses (its loops must end).
cc -std=c99 -Wall -Werror -o "$tmp/whole_c" "$src/examples/whole.c" $flags
c++ -Wall -Werror -o "$tmp/whole_cpp" "$src/examples/whole.cpp" $flags
cc -std=c99 -Wall -Werror -o "$tmp/filter" "$src/examples/filter.c" $flags
[ "$("$tmp/whole_c" 2>"$tmp/err" | od -An -tx1)" = "$want_c" ] || fail "whole.c: wrong output"
[ "$(cat "$tmp/err")" = "1 fault(s), the first: incomplete hanzi at byte 9" ] || fail "whole.c: $(cat "$tmp/err")"
[ "$("$tmp/whole_cpp" 2>"$tmp/err" | od -An -tx1)" = "$want_cpp" ] || fail "whole.cpp: wrong output"
[ "$(cat "$tmp/err")" = "1 fault(s), the first: invalid escape sequence at byte 13" ] || fail "whole.cpp: $(cat "$tmp/err")"
got=$(printf 'A\244\100\244\101\311\100B\n\244' | "$tmp/filter" b2c 2>/dev/null | od -An -tx1)
[ "$got" = "$want_c" ] || fail "filter.c: wrong output"
status=0
printf 'A' | timeout 20 "$tmp/filter" refused 2>"$tmp/err" >/dev/null || status=$?
[ $status = 2 ] && [ "$(cat "$tmp/err")" = "filter: refused" ] || fail "filter.c on a refused stream: status $status, $(cat "$tmp/err")"

# The README's examples, as written: the same as the files, and they build.
blocks() { awk -v fence="\`\`\`$1" -v dir="$tmp" -v ext="$1" '/^## As a library/ { lib = 1 } /^### / { lib = 0 }
                                    lib && $0 == fence { n++; on = 1; next } on && /^```/ { on = 0 }
                                    on { print > (dir "/readme" n "." ext) }' "$src/README.md"; }
blocks c
blocks cpp
for pair in 1.c:whole.c 2.c:chunks.c 1.cpp:chunks.cpp 2.cpp:whole.cpp; do
    tail -n +2 "$src/examples/${pair#*:}" | cmp -s - "$tmp/readme${pair%%:*}" ||
        fail "README: example ${pair%%:*} differs from examples/${pair#*:}"
done
cc -std=c99 -Wall -Werror -o "$tmp/readme_c" "$tmp/readme2.c" $flags
c++ -Wall -Werror -o "$tmp/readme_cpp" "$tmp/readme1.cpp" $flags
cc -std=c99 -Wall -Werror -o "$tmp/readme_whole_c" "$tmp/readme1.c" $flags
c++ -Wall -Werror -o "$tmp/readme_whole_cpp" "$tmp/readme2.cpp" $flags
[ "$("$tmp/readme_c" 2>/dev/null | od -An -tx1)" = "$want_c" ] || fail "README C example: wrong output"
[ "$("$tmp/readme_cpp" 2>/dev/null | od -An -tx1)" = "$want_cpp" ] || fail "README C++ example: wrong output"
[ "$("$tmp/readme_whole_c" 2>/dev/null | od -An -tx1)" = "$want_c" ] || fail "README whole C example: wrong output"
[ "$("$tmp/readme_whole_cpp" 2>/dev/null | od -An -tx1)" = "$want_cpp" ] || fail "README whole C++ example: wrong output"

# Wholly static, through pkg-config --static, where the C library has a
# static one.
if cc -static -o "$tmp/static_c" "$src/examples/chunks.c" \
      $(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --static --cflags --libs big5cns) 2>/dev/null; then
    [ "$("$tmp/static_c" 2>/dev/null | od -An -tx1)" = "$want_c" ] || fail "static C example: wrong output"
    ! readelf -d "$tmp/static_c" 2>/dev/null | grep -q NEEDED || fail "static C example: not static"
fi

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
# Loaded with RTLD_LOCAL into a host linked to the shared library: its
# calls bind to the host's library, unless it was linked with
# --exclude-libs as the README shows; then they stay with its own copy.
cc -shared -fPIC -I"$tmp/prefix/include" -o "$tmp/libhidden.so" "$src/tests/consumer/plugin.c" \
   "$lib/libbig5cns.a" -Wl,--exclude-libs,libbig5cns.a
cc -o "$tmp/plugin_host" "$src/tests/consumer/plugin_host.c" $flags -ldl
bindings() { LD_DEBUG=bindings LD_DEBUG_OUTPUT="$tmp/bind" "$tmp/plugin_host" "$1" > "$tmp/out" &&
             [ "$(cat "$tmp/out")" = "1b24284744211b2842" ] || fail "plugin host: $(cat "$tmp/out")"
             cat "$tmp"/bind.* | grep "binding file $1 .* to .*libbig5cns.so.2 .*big5cns_" || true
             rm -f "$tmp"/bind.*; }
[ -n "$(bindings "$tmp/libplugin.so")" ] || fail "the plugin's calls did not bind to the host's library"
to_host=$(bindings "$tmp/libhidden.so")
[ -z "$to_host" ] || fail "with --exclude-libs, the plugin's calls bound to the host's library: $to_host"
exports=$(nm -D --defined-only "$tmp/libhidden.so" | awk '{ print $3 }' | grep -v '^plugin_to_cns$' || true)
[ -z "$exports" ] || fail "plugin with --exclude-libs exports: $exports"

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
    [ "$got" = "1b24284744211b2842 $version" ] || fail "the installed Python module, by the README's PYTHONPATH, gave $got"
fi
echo "consumers: C and C++ examples, find_package, pkg-config, static inside a shared object, the README's prefix section"
