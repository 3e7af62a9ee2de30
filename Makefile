# Front door of the build: `make`, `make test`, `make test-sanitize`, `make fuzz`, `make demo`,
# `make install PREFIX=... DESTDIR=...`, `make deb`, `make clean`.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# The package build: its own folder, installed under /usr, without the tests.
DEB_BUILD ?= $(BUILD)-deb

.PHONY: all setup configure build test test-sanitize fuzz demo bench bench-stream bench-latency bench-faults bench-limit bench-update bench-s3 install deb clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: setup $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit and end-to-end tests again, with the address and undefined-behaviour sanitizers;
# fails too when any process of the run left a sanitizer report.
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DSENDRIX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	rm -f $(SANITIZE_BUILD)/sanitizer-reports/*
	cd $(SANITIZE_BUILD) && status=0 && ctest --output-on-failure -j $(JOBS) || status=$$?; \
	if [ -n "$$(ls sanitizer-reports)" ]; then \
	    cat sanitizer-reports/*; echo "Sanitizer reports in $(SANITIZE_BUILD)/sanitizer-reports"; \
	    exit 1; fi; \
	exit $$status

# Every fuzz target for FUZZ_SECONDS (FUZZ_WORKERS processes each), from the seeds in fuzz/corpus.
fuzz:
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

demo: build
	@bash scripts/demo.sh $(BUILD)/sendrix

bench: build
	@bash bench/run.sh $(BUILD)/sendrix

# sendrix, curl, rclone, s3cmd and the aws CLI against one Ceph cluster started for the run.
bench-s3: build
	@/usr/bin/python3 bench/s3_bench.py $(BUILD)/sendrix

bench-stream: build
	@/usr/bin/python3 bench/stream_bench.py $(BUILD)/sendrix

bench-latency: build
	@/usr/bin/python3 bench/latency_bench.py $(BUILD)/sendrix

bench-faults: build
	@/usr/bin/python3 bench/fault_bench.py $(BUILD)/sendrix

# /limit's accuracy: the measured rate against the cap at 1, 4 and 16 workers.
bench-limit: build
	@/usr/bin/python3 bench/limit_bench.py $(BUILD)/sendrix

# /update over an unchanged tree of 2,000 files: what the second run stores, and its time.
bench-update: build
	@/usr/bin/python3 bench/update_bench.py $(BUILD)/sendrix

# Installing builds and copies; it never runs the setup script, so it installs no packages.
install:
	test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb:
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DCMAKE_INSTALL_PREFIX=/usr -DSENDRIX_ZSH_COMPLETION_DIR=share/zsh/vendor-completions \
	    $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/sendrix_*.deb

clean:
	rm -rf $(BUILD) $(DEB_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
