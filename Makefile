# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
TESTBUILD  ?= build-test
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test example bench fuzz clean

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

# The tests never reach the desktop they are started from: they run on an X server of their own
# (the programs whose tests open windows or start the player start yet another each), whatever DISPLAY says,
# without the desktop's Wayland display or session bus. The shared server never resets: a reset
# when its last client leaves drops a client that connects at that moment.
TEST_ISOLATION = env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS
TEST_XVFB      = xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"

test: deps
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON -DTAV_TESTS=ON >/dev/null
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && $(TEST_ISOLATION) $(TEST_ENV) $(TEST_XVFB) ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)

# The libFuzzer targets of tests/fuzz, built with clang under ASan and UBSan, each run for
# FUZZ_SECONDS from seeds our writer packs (not part of CI).
FUZZ_SECONDS ?= 120
fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DTAV_TESTS=OFF -DTAV_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	$(TEST_ENV) tests/fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(TESTBUILD) build-bench build-fuzz
