# Everything a fresh Debian machine needs: `make demo` runs the sample application,
# `make test` builds and passes every test (normal build and sanitizer build).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build build-asan test test-normal test-asan demo bench clean fuzz soak

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DZENT_SANITIZE=ON

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

build-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

RESULTS       = ctest-results.xml
NORMAL_XML    = $(abspath $(BUILD))/$(RESULTS)
SANITIZER_XML = $(abspath $(ASAN_BUILD))/$(RESULTS)

test-normal: build
	@rm -f $(NORMAL_XML)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit $(NORMAL_XML)

test-asan: build-asan
	@rm -f $(SANITIZER_XML)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) \
	  --output-junit $(SANITIZER_XML)

# Both builds' tests, then one closing line for them together: N passed, N failed, N skipped.
test:
	@rm -f $(NORMAL_XML) $(SANITIZER_XML); status=0; \
	$(MAKE) --no-print-directory test-normal || status=1; \
	$(MAKE) --no-print-directory test-asan || status=1; \
	scripts/test_summary.py normal=$(NORMAL_XML) sanitizer=$(SANITIZER_XML) || status=1; \
	exit $$status

# The demo needs the engine and the assembled sample application only. Without a terminal
# (CI, a pipe) it runs headless on its bundled key script and prints the final screen.
DEMO      = $(BUILD)/apps/demo/DEMO
DEMO_KEYS = apps/demo/demo.keys
demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zent app_demo
	@if [ -t 0 ] && [ -t 1 ]; then \
	  $(BUILD)/bin/zent $(DEMO); \
	else \
	  echo "No terminal: the demo runs headless on its key script $(DEMO_KEYS)."; \
	  $(BUILD)/bin/zent --headless --keys-file $(DEMO_KEYS) $(DEMO); \
	fi

# The multi-user tests at length: many processes' work on one database, kills among them.
# SOAK sets how many times the suite's short form of the work (default 20).
SOAK ?= 20
soak: build
	ZENT_LOCK_SOAK=$(SOAK) $(BUILD)/tests/test_storage_locks --gtest_filter='RowWorkers.*:LockTest.ZentProcesses*:LockTest.ADead*'

bench: build
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# libFuzzer targets with AddressSanitizer and UBSan (clang): build-fuzz/fuzz/fuzz_* ; run one with e.g. build-fuzz/fuzz/fuzz_block_dir -max_total_time=60
fuzz: | deps
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
