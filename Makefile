# Quick start: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# One fuzzing budget shared by every fuzz target; FUZZ_SECONDS=<n> gives each
# target n seconds instead.
FUZZ_TOTAL_SECONDS ?= 300
# The sanitizer and fuzz builds are mostly built whole (CI, a check before
# landing), so they compile each target's sources in batches (unity builds), about half the
# compiler time; an edit then recompiles its batch. Set it empty to turn that off.
SANITIZER_CMAKE_FLAGS ?= -DFERROWISPS_UNITY=ON

.PHONY: run test build deps bench configure clean test-asan test-tsan fuzz

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

build: configure
	@bash scripts/refresh-autogen.sh $(BUILD_DIR)
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/src/ferrowisps

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFERROWISPS_SANITIZE=address -DFERROWISPS_BUILD_BENCH=OFF $(SANITIZER_CMAKE_FLAGS) > /dev/null
	@bash scripts/refresh-autogen.sh build-asan
	@cmake --build build-asan -j $(JOBS)
	@bash scripts/run-tests.sh build-asan

# The tests of the concurrent code (scripts/tsan-targets.sh names them) under
# ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFERROWISPS_SANITIZE=thread -DFERROWISPS_BUILD_BENCH=OFF $(SANITIZER_CMAKE_FLAGS) > /dev/null
	@bash scripts/refresh-autogen.sh build-tsan
	@targets="$$(bash scripts/tsan-targets.sh build-tsan)"; \
	if [ -z "$$targets" ]; then echo "test-tsan: no engine or store tests yet"; else \
	  cmake --build build-tsan -j $(JOBS) --target $$targets && bash scripts/run-tests.sh build-tsan --tsan; fi

# Every libFuzzer target from its seed corpus, within one shared time budget.
fuzz: deps
	@CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROWISPS_FUZZ=ON $(SANITIZER_CMAKE_FLAGS) > /dev/null
	@bash scripts/refresh-autogen.sh build-fuzz
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@FUZZ_TOTAL_SECONDS=$(FUZZ_TOTAL_SECONDS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh build-fuzz

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
