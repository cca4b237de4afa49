#!/usr/bin/env bash
# Runs the particle update of 10,000 particles and the same update under lua5.4 and prints the
# ratio (player time / Lua time; below 1 means the player is faster), then the update and
# drawing together with its draw calls per frame. Needs an X display (xvfb-run -a ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bench/vs_lua.sh bench_Particles '^BM_ParticleUpdate$' bench/particles_bench.lua
"${BUILD:-build-bench}/bench/bench_Particles" --benchmark_filter='^BM_ParticleUpdateAndDraw'
