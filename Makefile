# Thin wrapper over CMake. `make test` and `make demo` work on a fresh Debian 12 machine.
BUILD      ?= build
SOAK_SECONDS ?= 600
SOAK_BOTS    ?= 200
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
GEN        := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build test demo bench deb check-asan check-tsan check-cluster check-network-faults fuzz soak clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(GEN) $(CMAKE_ARGS)

configure: deps
	cmake -S . -B $(BUILD) $(GEN) $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# The demo builds only its four programs (and what they link), not the tests.
DEMO_TARGETS := velmor-player velmor-bundle velmor-game-server velmor-web-server
demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	./scripts/demo.sh $(BUILD)

# The Debian packages velmor and velmor-dev, in $(BUILD)/packages/.
deb: build
	cd $(BUILD) && cpack -G DEB

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	./scripts/bench.sh $(BUILD)

# intercept_tls_get_addr=0: this GCC's sanitizer runtime takes any heap block that starts 16
# bytes into a page for an old glibc's thread-local block and reads a size from before it; a
# GL driver's thread-local block landing there made the leak checker crash at exit.
check-asan: deps
	ASAN_OPTIONS="intercept_tls_get_addr=0 $(ASAN_OPTIONS)" $(MAKE) test BUILD=build-asan CMAKE_ARGS="-DVELMOR_SANITIZE=address -DVELMOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"

check-tsan: deps
	TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp $(TSAN_OPTIONS)" $(MAKE) test BUILD=build-tsan CMAKE_ARGS="-DVELMOR_SANITIZE=thread -DVELMOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"

# A swarm on a one-node Slurm cluster (root only; starts and stops munge and Slurm's daemons).
check-cluster: build
	./scripts/check-cluster.sh $(BUILD)

# A swarm and downloads through a slow, lossy link that partitions for 5 s (root only; makes
# network namespaces, installs vde2 and nftables).
check-network-faults: build
	./scripts/check-network-faults.sh $(BUILD)

fuzz: deps
	./scripts/fuzz.sh

# 200 bots for 10 minutes against a misbehaving game server, memory sampled (not in CI).
soak: build
	./scripts/soak.sh $(BUILD) $(SOAK_SECONDS) $(SOAK_BOTS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
