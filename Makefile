# Two commands on a fresh machine: `make run` and `make test`. Everything else is for developers.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test asan tsan fuzz bench format format-check clean deb

all: build

# The installer runs again only when it changed or a package was installed or removed since it
# last found everything present; otherwise the stamp stands for its answer.
DEPS_STAMP := .cache/deps-checked
DPKG_STATUS := $(wildcard /var/lib/dpkg/status)

deps: $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps.sh $(DPKG_STATUS)
	@bash scripts/install-deps.sh
	@mkdir -p $(dir $@) && touch $@

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/dustwren

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package of the build: $(BUILD)/dustwren_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack -G DEB

# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer; any report fails.
asan: deps
	@$(MAKE) --no-print-directory test BUILD=build-asan \
	  CMAKE_FLAGS="-DDUSTWREN_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug -DDUSTWREN_WERROR=ON"

# The threaded units under ThreadSanitizer.
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DDUSTWREN_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug -DDUSTWREN_WERROR=ON
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -L threaded

# libFuzzer targets, each for a bounded time (FUZZ_SECONDS).
FUZZ_SECONDS ?= 30
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DDUSTWREN_FUZZ=ON -DDUSTWREN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build build-fuzz -j $(JOBS)
	cd build-fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -L fuzz

bench: deps
	@cmake -S . -B build-bench -G Ninja -DDUSTWREN_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	@cmake --build build-bench -j $(JOBS)
	@bash scripts/bench-setup.sh build-bench/bench-data/real-home
	./build-bench/bench/real_home_bench
	./build-bench/bench/scan_bench
	./build-bench/bench/render_bench
	./build-bench/bench/selection_bench

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench
