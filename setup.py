# SPDX-License-Identifier: BSD-2-Clause
"""The extension of pip install . : the module's C++ over the library's
sources, compiled into it, in the limited API (abi3, Python 3.11 on). The
metadata is in pyproject.toml; CMake builds the same module over the
shared library."""
import platform
import sys

import setuptools
from setuptools import Extension, setup


def needs(what, has):
    sys.exit(f"big5cns: building the module needs {what}, and {sys.executable} has {has}. "
             "On Debian: apt-get install python3-setuptools python3-wheel, and make the "
             "venv with /usr/bin/python3 -m venv --system-site-packages")


# Without build isolation, pip does not check what pyproject.toml requires;
# an older setuptools or no wheel would fail later with no word of why.
if int(setuptools.__version__.split(".")[0]) < 66:
    needs("setuptools 66 or later", f"setuptools {setuptools.__version__}")
try:
    import setuptools.command.bdist_wheel  # noqa: F401 (setuptools 70.1 on)
except ImportError:
    try:
        import wheel  # noqa: F401
    except ImportError:
        needs("the wheel package", "none")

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
    options={
        "bdist_wheel": {"py_limited_api": "cp311"},
        # Away from build/, which is CMake's.
        "build": {"build_base": "build-pip"},
    },
)
