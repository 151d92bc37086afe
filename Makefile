# Thin wrapper over CMake and pytest. `make test` does everything from a fresh clone.
PYTHON  ?= /usr/bin/python3
# Debian's interpreter builds in build/, any other in a folder named after the version it reports
# (e.g. build/python3.13), whatever its file is called.
ifeq ($(PYTHON),/usr/bin/python3)
BUILD   ?= build
else ifndef BUILD
PYTHON_VERSION := $(shell $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null)
ifeq ($(PYTHON_VERSION),)
$(error $(PYTHON) does not run as a Python interpreter)
endif
BUILD   := build/python$(PYTHON_VERSION)
endif
STAGE   := $(abspath $(BUILD)/stage)
CMAKE_DIR := $(BUILD)/cmake
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
PYTEST_ARGS ?=
# Parallel jobs of the build: compile and link jobs, and the link-time optimisation jobs of one link
# (empty: Ninja's default, or CMAKE_BUILD_PARALLEL_LEVEL, and one LTO job per core).
JOBS    ?=
# Test processes (pytest-xdist): JOBS, else one per core this process may use.
TEST_JOBS ?= $(if $(JOBS),$(JOBS),$(shell nproc))

.PHONY: deps configure build stage test demo bench fuzz fuzz-fixed sanitize clean

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(CMAKE_DIR) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DLTO_JOBS=$(if $(JOBS),$(JOBS),auto) $(CMAKE_ARGS)

build: configure
	cmake --build $(CMAKE_DIR) $(if $(JOBS),--parallel $(JOBS))

# The deliverables at their module paths plus the host stand-ins: what tests and the demo import.
stage: build
	rm -rf $(STAGE)
	cmake --install $(CMAKE_DIR) --prefix $(STAGE)
	cp -r host/. $(STAGE)/
	cp $(CMAKE_DIR)/_commonprobe*.so $(STAGE)/

# Another interpreter runs Debian's pytest from links in $(BUILD)/pytest-path.
test: deps stage
	STAGE_DIR=$(STAGE) PYTHONPATH=$$(bash scripts/pytest-path.sh $(PYTHON) $(BUILD)/pytest-path) \
	  $(PYTHON) -m pytest tests -q -p no:cacheprovider -n $(TEST_JOBS) $(PYTEST_ARGS)

demo: deps stage
	STAGE_DIR=$(STAGE) $(PYTHON) examples/demo.py $(ARGS)

bench: stage
	STAGE_DIR=$(STAGE) $(PYTHON) bench/run.py

# Every libFuzzer target of tests/fuzz for FUZZ_SECONDS each (default 60), from random seeds: for
# hunting new faults.
fuzz:
	BUILD=$(BUILD) PYTHON=$(PYTHON) bash scripts/fuzz.sh

# The fixed runs CI makes: the same executions and the same verdict on every run of a commit.
fuzz-fixed:
	BUILD=$(BUILD) PYTHON=$(PYTHON) bash scripts/fuzz.sh --fixed

# The modules built with the address and undefined-behaviour sanitizers in a build of their own
# ($(BUILD)/asan), staged, and the tests of the modules that read outside bytes run against them.
# Unoptimised: it builds in half the time, and the tests spend theirs in git, svn and clang.
sanitize: deps
	$(MAKE) stage BUILD=$(BUILD)/asan BUILD_TYPE=Debug CMAKE_ARGS=-DSANITIZE=ON
	BUILD=$(BUILD)/asan PYTHON=$(PYTHON) bash scripts/sanitize.sh $(PYTEST_ARGS)

clean:
	rm -rf $(BUILD)
