# Top-level entry points. `make run` builds the three programs only and starts
# the card on this machine with the modem emulator and the receiving system;
# `make test` runs every test, once in a normal build and once under
# AddressSanitizer and UBSan, and the tests of the threaded code (serial line,
# host, modem emulator) under ThreadSanitizer. CI sets
# CMAKE_OPT=-DPLOV_WERROR=ON in the environment. `make install` installs the
# programs under PREFIX (DESTDIR honoured); `make package` builds the Debian
# package in build/package.
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
JOBS      ?= $(shell nproc)
CMAKE_OPT ?=
PREFIX    ?= /usr/local

.PHONY: all programs configure deps run test test-plain test-asan test-tsan bench fuzz install package format clean

# Quiet: no sub-make's Entering/Leaving lines, cmake's own output only when
# it fails, and no "Built target" line for what is already up to date.
MAKEFLAGS += --no-print-directory
SHELL     := /bin/bash
quiet_build = set -o pipefail; cmake --build $(BUILD) -j$(JOBS) $(1) 2>&1 | \
	{ grep --line-buffered -v -e '] Built target ' -e '^Consolidate compiler generated' -e '^-- ' || true; }

all: configure
	@$(call quiet_build,)

programs: configure
	@$(call quiet_build,--target plovcard plovmodem plovrecv)

# A build directory already configured reconfigures itself when a CMake file
# changes; configuring again each time would cost seconds on every `make run`.
# CMAKE_OPT given on the command line or in the environment is applied.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ -n "$(CMAKE_OPT)" ]; then \
	  mkdir -p $(BUILD) && \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPT) >$(BUILD)/configure.log 2>&1 || \
	  { cat $(BUILD)/configure.log; exit 1; }; \
	fi

deps:
	@scripts/install-deps.sh

run: programs
	@PLOV_BUILD_DIR=$(BUILD) scripts/run.sh

test: test-plain test-asan test-tsan

test-plain: all
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# Line tables only (-g1) in the sanitizer builds: the reports keep their file
# and line, and the build is quicker than with full debug information.
test-asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DPLOV_SANITIZE=ON -DPLOV_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 $(CMAKE_OPT) >/dev/null
	@cmake --build $(ASAN) -j$(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j$(JOBS)

# Builds only plov_tsan_tests and what it links.
test-tsan: deps
	@cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOV_TSAN=ON $(CMAKE_OPT) >/dev/null
	@cmake --build $(TSAN) -j$(JOBS) --target plov_tsan_tests
	ctest --test-dir $(TSAN) --output-on-failure -j$(JOBS)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: all
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@ls -l $(BUILD)/package/*.deb

bench: all
	@scripts/bench.sh

# Fuzzes every target in tests/fuzz for FUZZ_SECONDS each (`make test` only
# replays their seeds and saved findings).
FUZZ_SECONDS ?= 60
fuzz: deps
	@for f in tests/fuzz/*_fuzz.cpp; do n=$${f##*/}; n=$${n%_fuzz.cpp}; \
	  echo "== fuzz $$n for $(FUZZ_SECONDS) s"; \
	  tests/fuzz/run_fuzz.sh clang++ $$n $(CURDIR) $(CURDIR)/$(BUILD)/fuzz $(FUZZ_SECONDS) || exit 1; \
	done

format:
	@find src tools tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN)
