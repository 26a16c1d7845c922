# SPDX-License-Identifier: BSD-2-Clause
# Sourced by build.sh and ctest.sh: what the package's build needs.
# shellcheck shell=sh
WASM_PACKAGES="clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32"

# Prints what is missing and fails, or succeeds silently.
web_tools_missing() {
    missing=""
    for p in $WASM_PACKAGES; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
    for c in node npm cc; do command -v "$c" >/dev/null || missing="$missing $c"; done
    if command -v node >/dev/null &&
        ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) < 18 ? 1 : 0)'; then
        missing="$missing node>=18"
    fi
    [ -z "$missing" ] && return 0
    echo "${missing# }"
    return 1
}
