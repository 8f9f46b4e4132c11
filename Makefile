# Entry points for people and CI. Each target installs what is missing first.
BUILD_DIR      ?= build
SANITIZE_DIR   ?= build-asan
TSAN_DIR       ?= build-tsan
JOBS           ?= $(shell nproc)
DEMO_BANK      ?= examples/demo/demo.vtb

PREFIX         ?= /usr/local

FUZZ_DIR       ?= build-fuzz
FUZZ_SECONDS   ?= 60

.PHONY: deps build demo install package test test-asan test-tsan fuzz clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVTB_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@cmake --build $(BUILD_DIR) --target demo_samples >/dev/null
	@$(BUILD_DIR)/bin/make_demo_samples examples/demo/samples
	@echo "== vtbc $(DEMO_BANK)"
	@$(BUILD_DIR)/bin/vtbc $(DEMO_BANK); status=$$?; echo "== vtbc exit status $$status"

# The programs, the library with its header, pkg-config and CMake files, the man page and the desktop
# entry, under PREFIX (DESTDIR is honoured as usual).
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package of the same files, into $(BUILD_DIR).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# status-query race test under ThreadSanitizer.
test: test-asan test-tsan

test-asan: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVTB_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVTB_TSAN=ON -DVTB_BUILD_GUI=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target entry_race_test
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -L race

# Every libFuzzer target (clang), each run FUZZ_SECONDS from a corpus seeded with the test fixtures.
# Not part of `make test`.
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVTB_FUZZ=ON -DVTB_SANITIZE=ON -DVTB_BUILD_GUI=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@bash scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR)
