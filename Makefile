# Every target sets up what it needs: a venv (CPython 3.12 where present),
# NumPy and the build tools, then builds from source.
PY312 := $(lastword $(sort $(wildcard $(HOME)/.pyenv/versions/3.12*/bin/python3.12)))
PYTHON ?= $(if $(PY312),$(PY312),$(shell command -v python3.12 || command -v python3))
VENV := .venv
VPY := $(VENV)/bin/python
JOBS ?= $(shell nproc)
WHEEL_BUILD := build/wheel
ASAN_BUILD := build/asan
# Run again on the baseline by `make test`.
PROPERTY_SUITES = tests/python/test_properties.py tests/python/test_market_data.py tests/python/test_extreme_lanes.py

.PHONY: demo test install install-with-tests venv system asan clang bench clean

venv: $(VENV)/.ready
$(VENV)/.ready:
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q --upgrade pip
	$(VPY) -m pip install -q numpy pytest scikit-build-core ninja cmake
	touch $@

system:
	bash scripts/setup-system.sh

# The C++ tests (and the benchmarks, so that they keep compiling) are built
# in the same CMake tree as the extension, so the core is compiled once. A
# compiler warning is an error: scripts/build.py shows only the count of
# compile steps unless the build fails, and the build is kept free of
# warnings (`make test` in CI fails on the first one, showing it). JOBS
# compile steps at a time (the core's batches take up to 1.3 GB each; ninja
# alone would run two more than the cores).
install: venv
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(VPY) scripts/build.py --no-build-isolation -C cmake.define.ORVIK_BUILD_TESTS=OFF -C cmake.define.ORVIK_BUILD_BENCH=OFF \
	  -C cmake.define.ORVIK_WERROR=ON .

install-with-tests: venv system
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(VPY) scripts/build.py --no-build-isolation -C cmake.define.ORVIK_BUILD_TESTS=ON -C cmake.define.ORVIK_BUILD_BENCH=ON \
	  -C cmake.define.ORVIK_WERROR=ON .

demo: install
	$(VPY) examples/demo.py

test: install-with-tests
	PATH=$(abspath $(VENV))/bin:$$PATH ctest --test-dir $(WHEEL_BUILD) --output-on-failure -j $(JOBS)
	$(VPY) -m pytest -q tests/python; rc=$$?; if [ $$rc -eq 5 ]; then echo "no Python tests collected"; rc=0; fi; exit $$rc
	# The best level runs above; the property suites again on the baseline.
	ORVIK_TARGET=baseline $(VPY) -m pytest -q $(PROPERTY_SUITES)

# C++ tests, then the Python tests against a sanitized extension, under
# AddressSanitizer and UBSan (the interpreter's own leaks are not ours), on
# every level built: the C++ tests of each level, and the Python tests on the
# level loaded (the best the processor has) and on the baseline.
SAN_PRELOAD = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)
SAN_ENV = LD_PRELOAD="$(SAN_PRELOAD)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  PYTHONPATH=$(ASAN_BUILD)
asan: venv system
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(ASAN_BUILD) -G Ninja -DORVIK_BUILD_TESTS=ON -DORVIK_BUILD_PYTHON=ON \
	  -DORVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DPython_EXECUTABLE=$(abspath $(VPY))
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(ASAN_BUILD) -j $(JOBS)
	PATH=$(abspath $(VENV))/bin:$$PATH ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	$(SAN_ENV) $(VPY) -m pytest -q -p no:cacheprovider tests/python
	ORVIK_TARGET=baseline $(SAN_ENV) $(VPY) -m pytest -q -p no:cacheprovider tests/python

# Every source, the tests' and the extension's included, through clang 19
# with the warnings as errors, for its diagnostics alone (no code generated):
# what one compiler accepts the other must too, at both levels.
CLANG_BUILD := build/clang
clang: venv system
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DORVIK_BUILD_TESTS=ON -DORVIK_BUILD_BENCH=ON -DORVIK_BUILD_PYTHON=ON -DORVIK_WERROR=ON -DORVIK_UNITY_BATCH=64 \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPython_EXECUTABLE=$(abspath $(VPY)) >/dev/null
	JOBS=$(JOBS) $(VPY) scripts/clang_check.py $(CLANG_BUILD)

# make bench BARS=2000 times short series (the default is 1,000,000 bars);
# BENCH takes bench/run.py's other arguments (indicator names, --spread).
# Then every indicator whose windowed sums forget a large value, on each
# awkward kind of data against a walk that stays positive, at the windows
# of AWKWARD_PERIODS over AWKWARD_BARS bars.
BARS ?= 1000000
BENCH ?=
AWKWARD_BARS ?= 100000
AWKWARD_PERIODS ?= 1 2 3 14 200 2000
bench: install
	$(VPY) bench/run.py --bars $(BARS) $(BENCH)
	for p in $(AWKWARD_PERIODS); do $(VPY) bench/run.py watched --data all --period $$p --bars $(AWKWARD_BARS) || exit 1; done

clean:
	rm -rf build $(VENV)
