#!/usr/bin/env bash
# Runs the particle update of 10,000 particles and the same update under lua5.4 and prints the
# ratio (player time / Lua time; below 1 means the player is faster), then the update and
# drawing together with its draw calls per frame. Needs an X display (xvfb-run -a ...).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 8 --target bench_Particles >/dev/null
ours=$("$BUILD/bench/bench_Particles" --benchmark_filter='^BM_ParticleUpdate$' --benchmark_repetitions=5 \
         --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_mean' |
       tr -d '"' | awk -F, '{ sub(/_mean$/, "", $1); print $1, $4 / 1e6 * ($5 == "ms" ? 1e6 : 1) }')
lua=$(lua5.4 bench/particles_bench.lua)
printf '%-22s %12s %12s %8s\n' benchmark "player ms" "Lua ms" ratio
join <(echo "$ours" | sort) <(echo "$lua" | sort) |
  awk '{ printf "%-22s %12.3f %12.3f %8.2f\n", $1, $2, $3, $2 / $3 }'
"$BUILD/bench/bench_Particles" --benchmark_filter='^BM_ParticleUpdateAndDraw'
