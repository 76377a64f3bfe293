# Wraps CMake. `make run` builds, prepares the card file and starts the program;
# `make test` builds and runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PKGS_BUILD := cmake g++ make pkg-config libncurses-dev libsqlite3-dev
PKGS_TEST  := libgtest-dev libgmock-dev libvterm-dev
PKGS_BENCH := libbenchmark-dev sqlite3

.PHONY: all build run test bench clean

all: build

build:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p collection
	@[ -s collection/1948B ] || $(BUILD)/vurn-cardfile load collection/1948B data/1948-bowman.csv
	@cd collection && ../$(BUILD)/vurn

test:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_TEST)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@sh scripts/ensure-packages.sh $(PKGS_BUILD) $(PKGS_BENCH) $(PKGS_TEST)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVURN_BENCH=ON -DVURN_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@$(BUILD)/vurn_bench

clean:
	rm -rf $(BUILD)
