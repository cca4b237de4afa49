# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
TESTBUILD  ?= build-test
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test example bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The maze example (examples/maze); its texture page maze.png is drawn by `$(BUILD)/tavart`.
example: build
	$(BUILD)/tavpack examples/maze/game.txt -o $(BUILD)/maze.win

run: example
	$(BUILD)/Tavelorin -game $(BUILD)/maze.win

# Mesa's shader-cache thread can still be shutting down when the leak check stops the world at
# exit, which crashes the checker itself; the software rasteriser's worker threads are not needed.
TEST_ENV   = ALSOFT_DRIVERS=null MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0

test: deps
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON -DTAV_TESTS=ON >/dev/null
	cmake --build $(TESTBUILD) -j $(JOBS)
	@if [ -z "$$DISPLAY" ]; then \
	  cd $(TESTBUILD) && $(TEST_ENV) xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS); \
	else \
	  cd $(TESTBUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS); \
	fi

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TESTBUILD) build-bench
