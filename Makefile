# KUDEL: the commands a user types. CMake does the building.
#   make run      build and start kudel on the bundled dictionary, help and demo documents
#   make test     build and run every test
#   make bench    benchmarks against other tools
#   make fuzz     the fuzz targets, FUZZ_SECONDS each (default 60)
#   make install  PREFIX (default /usr/local) and DESTDIR
#   make clean

PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all run test bench fuzz install clean deps-run deps-test deps-bench release debug

all: release

deps-run:
	@tools/setup-deps.sh run
deps-test:
	@tools/setup-deps.sh test
deps-bench:
	@tools/setup-deps.sh bench

release: deps-run
	@cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKUDEL_BUILD_TESTS=OFF -DKUDEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: release
	@tools/make-demo.sh build/release build/demo
	@cd build/demo && ../release/kudel

test: deps-test
	@tools/run-tests.sh

bench: deps-bench
	@cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKUDEL_BUILD_TESTS=OFF -DKUDEL_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@bench/run.sh build/bench

fuzz: deps-test
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

install: deps-run
	@cmake -S . -B build/install $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DKUDEL_BUILD_TESTS=OFF -DKUDEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build build/install -j $(JOBS)
	@DESTDIR=$(DESTDIR) cmake --install build/install

clean:
	rm -rf build
