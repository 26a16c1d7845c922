# SPDX-License-Identifier: BSD-2-Clause
# Drives CMake; see README.md.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory
# BIG5CNS_PYTHON=OFF: without the Python module.
CONFIGURE = cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	$(if $(BIG5CNS_PYTHON),-DBIG5CNS_PYTHON=$(BIG5CNS_PYTHON)) >/dev/null

.PHONY: all build check check-sanitize check-cross demo install fuzz bench bench-docs package pictures format clean abi-baseline web check-web

# The programs and libraries alone: CMake and a C++ compiler are enough.
all: build

build:
	$(CONFIGURE)
	cmake --build --preset release -j $(JOBS) --target product

# Everything, tests included: needs GoogleTest.
check:
	$(CONFIGURE) -DBIG5CNS_REQUIRE_TESTS=ON
	cmake --build --preset release -j $(JOBS)
	ctest --preset release

check-sanitize:
	cmake --preset sanitize -DBIG5CNS_REQUIRE_TESTS=ON >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

# The plain path on other architectures, under qemu-user: ARCHS="arm64 s390x".
ARCHS ?= arm64 s390x
check-cross:
	bash scripts/check-cross $(ARCHS)

demo: build
	@sh examples/demo.sh build/release

install: build
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

package: build
	cd build/release && cpack -G DEB

# The shared library's ABI, as the baseline that the tests compare with.
abi-baseline:
	sh tests/abi_test.sh $(CURDIR) $(CURDIR)/build/abi --update

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

clean:
	rm -rf build

# Results go to build/bench; bench-docs copies them to docs/.
bench:
	bash bench/run.sh

bench-docs:
	bash bench/run.sh --docs

# The AVX-512 blocks' cycles by llvm-mca, beside each other, for machines
# without AVX-512: CORPUS=folder of the .big5 and .cns corpora.
.PHONY: mca-blocks
mca-blocks:
	scripts/need-packages llvm-16
	python3 bench/mca_blocks.py $(CORPUS)

fuzz:
	bash fuzz/run.sh

pictures:
	bash docs/make-pictures.sh

# The WebAssembly build and the npm package in build/web (see README.md),
# and their tests: needs clang, lld, wasi-libc and the wasm32 libc++ headers.
web:
	sh web/build.sh

check-web: build web
	sh web/check.sh
