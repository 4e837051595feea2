# The commands people type. Each installs what it needs, then builds with CMake.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEPS      = scripts/install-deps.sh
CMAKE_RELEASE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
BENCH_BUILD ?= build-bench

# Sanitizer and fuzz builds live in folders of their own. Warnings are the ordinary build's
# business: instrumented builds do not stop on them.
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD     ?= build-fuzz
FUZZ_SECONDS   ?= 300
FUZZ_TARGETS   ?=
# The first error of any kind ends the test that made it; leaks are reported at each exit. The slow
# unwinder gives leaks in system libraries a full stack, which their suppressions need.
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1:strict_init_order=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0

.PHONY: all build run test bench eval test-windows test-sanitize test-valgrind soak fuzz format clean test-tsan

all: build

build:
	@$(DEPS) base x11 python
	@$(CMAKE_RELEASE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the demo in the folder that holds the bundled geometric_scene.bmp.
run: build
	cd data && ../$(BUILD)/app/hough_circles_demo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Benchmarks in a Release build of their own; the JSON results land in $(BENCH_BUILD)/bench/.
bench:
	@$(DEPS) base x11 bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_BUILD_BENCH=ON -DTOOLKIT_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target toolkit_bench opencv_compare frame_loop_bench circle_finder_bench hough_sweep
	$(BENCH_BUILD)/bench/toolkit_bench --benchmark_out=$(BENCH_BUILD)/bench/toolkit_bench.json --benchmark_out_format=json
	$(BENCH_BUILD)/bench/opencv_compare --json $(BENCH_BUILD)/bench/opencv_compare.json
	$(BENCH_BUILD)/bench/frame_loop_bench --json $(BENCH_BUILD)/bench/frame_loop.json
	$(BENCH_BUILD)/bench/circle_finder_bench --json $(BENCH_BUILD)/bench/circle_finder.json
	$(BENCH_BUILD)/bench/hough_sweep --json $(BENCH_BUILD)/bench/hough_sweep.json
	@$(DEPS) python
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target houghcircles_native houghcircles
	/usr/bin/python3 bench/python_bench.py --build $(BENCH_BUILD) --json $(BENCH_BUILD)/bench/python_bench.json

# The circle evaluation: synthetic scenes with truth and hand-marked photographs, four detectors side
# by side. Tables in $(EVAL_BUILD)/overlays/results.md (and printed), one overlay per image beside them.
EVAL_BUILD ?= build-eval
eval:
	@$(DEPS) base eval
	@cmake -S . -B $(EVAL_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_BUILD_EVAL=ON -DTOOLKIT_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(EVAL_BUILD) -j $(JOBS) --target circle_eval make_eval_scenes
	@mkdir -p $(EVAL_BUILD)/scenes $(EVAL_BUILD)/overlays
	$(EVAL_BUILD)/tools/make_eval_scenes $(EVAL_BUILD)/scenes
	$(EVAL_BUILD)/eval/circle_eval $(EVAL_BUILD)/scenes eval/real_truth.csv eval $(EVAL_BUILD)/overlays

# The whole test suite under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer.
test-sanitize:
	@$(DEPS) base x11
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOOLKIT_SANITIZE=ON -DTOOLKIT_WERROR=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# houghcircles built with ThreadSanitizer, and its end-to-end tests (the --jobs runs among them)
# against it; any data race ends the run. Not in CI: the instrumented program is slow.
TSAN_BUILD ?= build-tsan
test-tsan:
	@$(DEPS) base x11
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_WERROR=OFF -DTOOLKIT_BUILD_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target houghcircles
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 /usr/bin/python3 -W ignore tests/cli/cli_e2e.py \
		$(TSAN_BUILD)/cli/houghcircles data/geometric_scene.bmp --no-address-limit
# The Python module's calls from eight threads at once (its C++ core, which the GIL-free calls run).
	@cmake -S . -B $(TSAN_BUILD)-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_WERROR=OFF -DTOOLKIT_BUILD_PYTHON=OFF \
		-DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
	@cmake --build $(TSAN_BUILD)-tests -j $(JOBS) --target tests_python_detection tests_hough tests_circle_finder
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 $(TSAN_BUILD)-tests/tests/python/tests_python_detection
# The transform and the finder from several threads at once (kept buffers, tables, the vector switch).
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 $(TSAN_BUILD)-tests/tests/processing/tests_hough \
		--gtest_filter='*SeveralThreads*:*ManyThreads*'
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 $(TSAN_BUILD)-tests/tests/processing/tests_circle_finder \
		--gtest_filter='*Threads*'

# The ordinary build's tests under Valgrind's Memcheck: reads of memory that was never written, which
# AddressSanitizer does not see, and definite leaks. A test that replaces operator new keeps its own
# (nouserintercepts), so that its deletes match. Not in CI: it takes minutes on two cores.
VALGRIND_OPTIONS = --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
                   --track-origins=yes --soname-synonyms=somalloc=nouserintercepts \
                   --suppressions=$(CURDIR)/fuzz/valgrind.supp
test-valgrind: build
	@$(DEPS) valgrind
	cd $(BUILD) && ctest -T memcheck -j $(JOBS) --output-on-failure \
		--overwrite MemoryCheckCommand=$$(command -v valgrind) \
		--overwrite MemoryCheckCommandOptions="$(VALGRIND_OPTIONS)"

# The demo's real Run on the headless screen for SOAK_FRAMES frames with random slider drags; no
# allocation site may keep more blocks after the warm first half, and the resident memory with the
# allocator's free pages returned must stay flat. SOAK_FOLDER: a folder with a geometric_scene.bmp of one's own.
# The demo's console lines (an error line per frame while min radius is above max) are dropped.
SOAK_FRAMES ?= 100000
SOAK_FOLDER ?=
soak: build
	./$(BUILD)/bench/soak/hough_circles_soak $(SOAK_FRAMES) $(SOAK_FOLDER) >/dev/null

# Every libFuzzer target for FUZZ_SECONDS each (or those named in FUZZ_TARGETS).
fuzz:
	@$(DEPS) base x11 fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DTOOLKIT_BUILD_FUZZ=ON \
		-DTOOLKIT_BUILD_TESTS=OFF -DTOOLKIT_WERROR=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
		fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Cross-builds for Windows (build-win32/, build-win64/) and runs the tests and the demo under Wine.
test-windows:
	@$(DEPS) base windows
	@JOBS=$(JOBS) scripts/test-windows.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(TSAN_BUILD)-tests build-pip build-win32 build-win64
