# Drives CMake; see README.md.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build check check-sanitize demo install fuzz bench package pictures format clean

all: build

build:
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build --preset release -j $(JOBS)

check: build
	ctest --preset release

check-sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

demo: build
	@sh examples/demo.sh build/release

install: build
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

package: build
	cd build/release && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

bench:
	bash bench/run.sh

fuzz:
	bash fuzz/run.sh

pictures:
	bash docs/make-pictures.sh
