# Quorvel: `make run` sets up, builds and starts the app; `make test` sets up, builds and runs
# every test inside private test services; `make bench` builds and runs the benchmarks;
# `make install` installs the app under PREFIX (and DESTDIR); `make package` builds the Debian
# package into $(BUILD)/package.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# What an install carries: the two programs (the app brings its runtime library and the diagram
# page), the manual pages and the icons.
INSTALLED_TARGETS = quorvel quorvel-mcp-server quorvel_manual_pages quorvel_icons

.PHONY: all setup configure build run test bench clean install-desktop install package

all: build

setup:
	@echo '[make] setting up: Debian packages and the native runtimes (long only the first time)'
	@JOBS=$(JOBS) scripts/setup all

configure: setup
	@echo '[make] configuring $(BUILD)'
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@echo '[make] building with $(JOBS) jobs'
	@cmake --build $(BUILD) -j $(JOBS)

install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The package carries llama.cpp and whisper.cpp built for any x86-64-v3 processor, not for this
# machine's CPU as the build for `make run` and `make test` does: a build folder of its own links them.
# Its programs are built with Debian's hardening flags (stack protector, fortify, full RELRO with
# immediate binding), as dpkg-buildflags gives them to a package build.
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	@JOBS=$(JOBS) scripts/setup package-runtimes
	@cmake -S . -B $(BUILD)-package -G Ninja -DQUORVEL_PORTABLE_RUNTIMES=ON \
	  -DQUORVEL_DEPS_FILE=$(CURDIR)/$(BUILD)/quorvel-deps-package.cmake \
	  -DCMAKE_C_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-package -j $(JOBS) --target $(INSTALLED_TARGETS)
	@cpack --config $(BUILD)-package/CPackConfig.cmake -B $(CURDIR)/$(BUILD)/package
	@ls $(BUILD)/package/*.deb

install-desktop: build
	@scripts/install-desktop $(BUILD)/bin/quorvel

run: build install-desktop
	@echo '[make] starting Quorvel'
	$(BUILD)/bin/quorvel

# Each desktop test runs in a test session of its own (tests/*/tests.cmake: QUORVEL_SERVICES);
# SESSIONS of them run at once, a third of the jobs and at least three: much of their time is
# waiting on speech played in real time, apps starting, windows mapping, and on a loaded machine
# not every job is a whole desktop with recognition running. The tests without a session (the
# unit tests, the package's) run on the jobs' slots beside the sessions, which take none of them.
# A clean 2-core run at -j2 with two sessions kept the cores 48% busy over its tests (1182 s);
# at -j5 with three, 93% busy, 898 s, every test passing.
SESSIONS ?= $(shell j=$(JOBS); s=$$(( (j + 2) / 3 )); [ $$s -ge 3 ] || s=3; echo $$s)
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + $(SESSIONS) )))
# TESTS, a ctest name pattern, runs only the tests it matches (say TESTS='^DeliveryMatrix').
TESTS ?=

test: build
	@printf '{"version":{"major":1,"minor":0},"local":[{"sessions":[{"id":"0","slots":%d}]}]}\n' $(SESSIONS) \
	  >$(BUILD)/test-sessions.json
	@scripts/test-services ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 900 \
	  --resource-spec-file $(abspath $(BUILD))/test-sessions.json $(if $(TESTS),-R '$(TESTS)')

# The benches compile each source alone (no unity groups): a group's one object holds the code
# of every class in it, so a bench program that uses one class of a layer would link the
# libraries of them all (the read-aloud and export processes went from 48 shared libraries to
# 93 and 115, and started that much later).
bench:
	@JOBS=$(JOBS) scripts/setup bench-runtimes
	@cmake -S . -B $(BUILD)-bench -G Ninja -DQUORVEL_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DQUORVEL_UNITY=OFF \
	  -DQUORVEL_DEPS_FILE=$(CURDIR)/$(BUILD)/quorvel-deps-bench.cmake >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target benches
	@scripts/test-services bench/run-all $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-package
