# Trivalen: build, test and run on Linux with mingw-w64 and Wine.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
ARGS ?=
# ARGS goes to tools/run.sh through the environment, as the user wrote it: the recipe's shell would eat its
# backslashes and quotes.
export BUILD_TYPE JOBS ARGS

.PHONY: all install build test run bench screenshots dist clean

all: build

install:
	@tools/install.sh $(BUILD_DIR)

build: install
	@tools/build.sh $(BUILD_DIR)

test: build
	@tools/run-tests.sh $(BUILD_DIR)

# Only the executable that it shows: no tests, no 64-bit tree.
run: install
	@tools/build.sh $(BUILD_DIR) trivalen
	@tools/run.sh $(BUILD_DIR)

bench: build
	@bench/run.sh $(BUILD_DIR)

screenshots: build
	@tools/screenshots.sh $(BUILD_DIR)

dist: build
	@python3 tools/dist.py $(BUILD_DIR) .

clean:
	rm -rf $(BUILD_DIR) dist
