# The two commands: `make play` builds and starts the game, `make test` builds
# and runs every test. Both install missing Debian packages first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup play build test test-fast asan-test bench fuzz install deb package-test clean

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

# Everything but the terminal (tmux) and whole-match tests: under a minute.
test-fast: setup
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset fast -j $(JOBS)

asan-test: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: setup
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bin/bench_*; do [ -x "$$b" ] && "$$b"; done

# Builds every fuzz target with clang, then runs each for FUZZ_TIME seconds
# on its corpus under build/fuzz/corpus (seeded from fuzz/*/seeds/<target>).
# A longer run: FUZZ_TIME=600 make fuzz, or one binary by hand (README.md).
FUZZ_TIME ?= 10
fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	@set -e; for b in build/fuzz/bin/fuzz_*; do \
	  name=$$(basename $$b); corpus=build/fuzz/corpus/$$name; mkdir -p $$corpus; \
	  seeds=$$(ls -d fuzz/*/seeds/$$name 2>/dev/null || true); \
	  echo "== $$name ($(FUZZ_TIME) s)"; \
	  if ! $$b -max_total_time=$(FUZZ_TIME) -rss_limit_mb=4096 $$corpus $$seeds > $$corpus.log 2>&1; then \
	    tail -n 40 $$corpus.log; exit 1; fi; \
	  grep -E '^#[0-9]+.*(DONE|cov:)' $$corpus.log | tail -n 1; \
	done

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
