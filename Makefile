# The commands people type. Each installs what it needs, then builds with CMake.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEPS      = scripts/install-deps.sh
CMAKE_RELEASE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
BENCH_BUILD ?= build-bench

.PHONY: all build run test bench test-windows test-sanitize fuzz format clean

all: build

build:
	@$(DEPS) base x11
	@$(CMAKE_RELEASE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the demo in the folder that holds the bundled geometric_scene.bmp.
run: build
	cd data && ../$(BUILD)/app/hough_circles_demo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Benchmarks in a Release build of their own; the JSON results land in $(BENCH_BUILD)/bench/.
bench:
	@$(DEPS) base bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_BUILD_BENCH=ON -DTOOLKIT_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target toolkit_bench opencv_compare
	$(BENCH_BUILD)/bench/toolkit_bench --benchmark_out=$(BENCH_BUILD)/bench/toolkit_bench.json --benchmark_out_format=json
	$(BENCH_BUILD)/bench/opencv_compare --json $(BENCH_BUILD)/bench/opencv_compare.json

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
