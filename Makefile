# Every target sets up what it needs: a venv (CPython 3.12 where present),
# NumPy and the build tools, then builds from source.
PY312 := $(lastword $(sort $(wildcard $(HOME)/.pyenv/versions/3.12*/bin/python3.12)))
PYTHON ?= $(if $(PY312),$(PY312),$(shell command -v python3.12 || command -v python3))
VENV := .venv
VPY := $(VENV)/bin/python
JOBS ?= $(shell nproc)
CPP_BUILD := build/cpp
ASAN_BUILD := build/asan

.PHONY: demo test test-cpp test-python install venv system asan bench clean

venv: $(VENV)/.ready
$(VENV)/.ready:
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q --upgrade pip
	$(VPY) -m pip install -q numpy pytest scikit-build-core ninja cmake
	touch $@

system:
	bash scripts/setup-system.sh

install: venv
	$(VPY) -m pip install -q --no-build-isolation .

demo: install
	$(VPY) examples/demo.py

test: test-cpp test-python

test-cpp: venv system
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(CPP_BUILD) -G Ninja -DORVIK_BUILD_TESTS=ON
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(CPP_BUILD) -j $(JOBS)
	PATH=$(abspath $(VENV))/bin:$$PATH ctest --test-dir $(CPP_BUILD) --output-on-failure

test-python: install
	$(VPY) -m pytest -q tests/python; rc=$$?; if [ $$rc -eq 5 ]; then echo "no Python tests collected"; rc=0; fi; exit $$rc

# C++ tests under AddressSanitizer and UBSan.
asan: venv system
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(ASAN_BUILD) -G Ninja -DORVIK_BUILD_TESTS=ON -DORVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(ASAN_BUILD) -j $(JOBS)
	PATH=$(abspath $(VENV))/bin:$$PATH ctest --test-dir $(ASAN_BUILD) --output-on-failure

bench: install
	$(VPY) bench/run.py

clean:
	rm -rf build $(VENV)
