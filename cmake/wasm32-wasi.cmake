# SPDX-License-Identifier: BSD-2-Clause
# The library for WebAssembly with Debian's clang, lld, wasi-libc and the
# wasm32 libc++ and compiler runtime: the same sources, with the plain
# kernels (no x86 code goes in). web/ links the C interface into
# big5cns.wasm.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
