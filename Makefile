# The commands people type. Each installs what it needs, then builds with CMake.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEPS      = scripts/install-deps.sh
CMAKE_RELEASE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
