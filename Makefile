# Wraps CMake. `make run` builds, prepares the card file and starts the program;
# `make test` builds and runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PKGS_BUILD := cmake g++ make pkg-config libncurses-dev libsqlite3-dev libutfcpp-dev libcups2-dev libcairo2-dev libpaper-dev
PKGS_TEST  := man-db clang-tidy clang-format libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-14-dev poppler-utils \
              sqlite3
# The print server that the printing tests start of their own, without the
# daemons that Debian recommends beside it (Avahi, colord, cups-browsed).
PKGS_TEST_BARE := cups-daemon
PKGS_BENCH := libbenchmark-dev sqlite3
# The measure of functions that `make bounds` takes.
PKGS_BOUNDS := universal-ctags
# The Debian package's build: debian/control's Build-Depends and dpkg-buildpackage's tools.
PKGS_PACKAGE := build-essential debhelper dpkg-dev libcairo2-dev libcups2-dev libpaper-dev libutfcpp-dev \
  file binutils lintian mandoc man-db

# The commands of each target, not make's "Entering directory" around them.
MAKEFLAGS += --no-print-directory

# The fuzzers run side by side, each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 15
FUZZ_TARGETS := field_editor terminal_keys read_back card_loader card_file card_tool price_guide printout
# The package's version is debian/changelog's; the package test holds it to
# the programs' --version.
VERSION    := $(shell head -n 1 debian/changelog | cut -d " " -f 2 | tr -d "()")
ARCH       := $(shell dpkg --print-architecture 2>/dev/null)
DEB        := $(BUILD)/vurn_$(VERSION)_$(ARCH).deb

.PHONY: all build run test unit-test lint bounds format sanitize fuzz bench package package-test clean

all: build

# The build folder of the programs, and the packages it needs.
define configure_build
	@sh scripts/ensure-packages.sh $(PKGS_BUILD)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_WERROR=OFF >/dev/null
endef

build:
	$(configure_build)
	@cmake --build $(BUILD) -j $(JOBS)

# Only the two programs, also in a build folder that `make test` has set up
# for the tests too. Ctrl-C is an ordinary way out of the program (status
# 130), not a failure.
run:
	$(configure_build)
	@cmake --build $(BUILD) -j $(JOBS) --target vurn vurn-cardfile
	@mkdir -p collection
	@[ -s collection/1948B ] || $(BUILD)/vurn-cardfile load collection/1948B data/1948-bowman.csv
	@cd collection && ../$(BUILD)/vurn || [ $$? -eq 130 ]

# Every test: the unit, program and end-to-end tests, all of them again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of every
# fuzzer, and the Debian package; then one line to say so.
test: unit-test lint sanitize fuzz package-test
	@echo "make test: passed: unit, end-to-end, lint, sanitizers, fuzzers, package"

# clang-tidy's chosen checks, as errors, the house format, and the bounds.
lint: unit-test bounds
	@sh scripts/lint.sh $(BUILD) $(JOBS)

# The bounds a reviewer checks: no include against the layers of
# docs/ARCHITECTURE.md, no function of the product over 80 lines and no
# source file of it over 400. Both checks run, and either fails the target.
bounds:
	@sh scripts/ensure-packages.sh $(PKGS_BOUNDS)
	@status=0; sh scripts/layers.sh || status=1; sh scripts/bounds.sh || status=1; exit $$status

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

unit-test:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_TEST)
	@sh scripts/ensure-packages.sh --no-install-recommends $(PKGS_TEST_BARE)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_TESTS=ON -DVURN_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit and program tests, and the end-to-end tests against vurn and
# vurn-cardfile, all built with AddressSanitizer and UndefinedBehaviorSanitizer;
# a memory error, a leak or undefined behaviour in a program fails its test by
# its exit status. That status is 99, which no program of ours gives, so that
# a report in a run that was to end with status 1 fails its test as well.
SANITIZER_STATUS := 99
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:exitcode=$(SANITIZER_STATUS) \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=$(SANITIZER_STATUS) \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt:print_suppressions=0:exitcode=$(SANITIZER_STATUS)
sanitize:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_TEST)
	@sh scripts/ensure-packages.sh --no-install-recommends $(PKGS_TEST_BARE)
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVURN_TESTS=ON -DVURN_SANITIZE=ON -DVURN_WERROR=ON >/dev/null
	@cmake --build build-asan -j $(JOBS) --target vurn_tests vurn_e2e_tests vurn vurn-cardfile
	@$(SANITIZE_ENV) build-asan/vurn_tests --gtest_brief=1
	@$(SANITIZE_ENV) build-asan/vurn_e2e_tests --gtest_brief=1

fuzz:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_TEST)
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_FUZZ=ON -DVURN_WERROR=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@sh scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_BENCH) $(PKGS_TEST)
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVURN_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@build-bench/vurn_bench
	@build-bench/vurn_process_bench
	@build-bench/vurn_cardfile_bench
	@build-bench/vurn_printing_bench

# The Debian package of the programs, their manuals and the shipped set:
# dpkg-buildpackage builds debian/ in a copy of the tree in $(BUILD)/deb, which
# also gets the source package; the .deb is copied to $(BUILD).
package:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_PACKAGE)
	@sh packaging/build-deb.sh $(CURDIR) $(BUILD)/deb $(JOBS) >/dev/null
	@cp $(BUILD)/deb/$(notdir $(DEB)) $(DEB)
	@echo "package: $(DEB)"

# The package as it ships: lintian, a second build in another folder with the
# same bytes, hardening, the description, the documents, and the unpacked
# package run.
package-test: package
	@sh packaging/build-deb.sh $(CURDIR) $(BUILD)/deb-again $(JOBS) >/dev/null
	@sh tests/package_test.sh $(BUILD)/deb $(BUILD)/deb-again $(CURDIR)

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-bench
