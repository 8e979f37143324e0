# Trivalen: build, test and run on Linux with mingw-w64 and Wine.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all install configure build test run bench screenshots dist clean

all: build

install:
	@tools/install.sh

configure: install
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) \
		-DCMAKE_TOOLCHAIN_FILE=tools/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	@tools/run-tests.sh $(BUILD_DIR)

run: build
	@tools/run.sh $(BUILD_DIR) $(ARGS)

bench: build
	@bench/run.sh $(BUILD_DIR)

screenshots: build
	@tools/screenshots.sh $(BUILD_DIR)

dist: build
	@python3 tools/dist.py $(BUILD_DIR) .

clean:
	rm -rf $(BUILD_DIR) dist
