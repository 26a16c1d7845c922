# SPDX-License-Identifier: BSD-2-Clause
"""The extension of pip install . : the module's C++ over the library's
sources, compiled into it, in the limited API (abi3, Python 3.11 on). The
metadata is in pyproject.toml; CMake builds the same module over the
shared library."""
import platform

from setuptools import Extension, setup

library = [
    "common/converter.cpp",
    "big5tocns/big5tocns.cpp",
    "big5tocns/big5tocns_stream.cpp",
    "cnstobig5/cnstobig5.cpp",
    "cnstobig5/cnstobig5_stream.cpp",
    "lib/big5cns.cpp",
]
if platform.machine() in ("x86_64", "AMD64"):
    library += [
        "big5tocns/big5tocns_avx2.cpp",
        "big5tocns/big5tocns_avx512.cpp",
        "cnstobig5/cnstobig5_avx2.cpp",
        "cnstobig5/cnstobig5_avx512.cpp",
    ]

setup(
    ext_modules=[
        Extension(
            "big5cns._big5cns",
            sources=["python/_big5cns.cpp"] + library,
            include_dirs=["include", "common", "big5tocns", "cnstobig5"],
            extra_compile_args=["-std=c++20", "-O3", "-fvisibility=hidden", "-fno-exceptions"],
            libraries=["stdc++"],
            py_limited_api=True,
        )
    ],
    options={"bdist_wheel": {"py_limited_api": "cp311"}},
)
