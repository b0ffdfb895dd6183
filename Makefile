# Top-level entry points. `make run` starts the card on this machine with the
# modem emulator and the receiving system; `make test` runs every test, once
# in a normal build and once under AddressSanitizer and UBSan, and the tests
# of the threaded code (serial line, host, modem emulator) under
# ThreadSanitizer. CI sets CMAKE_OPT=-DPLOV_WERROR=ON in the environment. `make install`
# installs the programs under PREFIX (DESTDIR honoured); `make package`
# builds the Debian package in build/package.
BUILD     ?= build
ASAN      ?= build-asan
TSAN      ?= build-tsan
JOBS      ?= $(shell nproc)
CMAKE_OPT ?=
PREFIX    ?= /usr/local

.PHONY: all deps run test test-plain test-asan test-tsan bench fuzz install package format clean

all: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPT) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

deps:
	@scripts/install-deps.sh

run: all
	@scripts/run.sh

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
