# The two commands: `make play` builds and starts the game, `make test` builds
# and runs every test. Both install missing Debian packages first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup play build test asan-test bench fuzz install deb package-test clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

play: build
	./build/release/bin/redzone $(ARGS)

test: setup
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

asan-test: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: setup
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bin/bench_*; do [ -x "$$b" ] && "$$b"; done

fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Installs under PREFIX (default /usr/local); DESTDIR works as usual.
PREFIX ?= /usr/local
install: setup
	cmake --preset package -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build --preset package -j $(JOBS)
	cmake --install build/package

# The Debian packages (redzone, redzone-server, redzone-data) in build/package.
deb: setup
	cmake --preset package -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB

# Builds the packages, checks the install tree and the packages' contents,
# installs them, runs what they installed and removes them again (root only).
package-test: deb
	bash tests/package/package_test.sh build/package

clean:
	rm -rf build
