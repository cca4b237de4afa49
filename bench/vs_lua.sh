#!/usr/bin/env bash
# Runs one benchmark program and the same algorithms under lua5.4 and prints the ratios
# (our time / Lua time; below 1 means ours is faster).
#   bench/vs_lua.sh PROGRAM LUA_SCRIPT LABEL   e.g. bench/vs_lua.sh VM vm_bench.lua VM
set -euo pipefail
cd "$(dirname "$0")/.."
PROGRAM=$1
SCRIPT=$2
LABEL=${3:-ours}
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 8 --target "bench_$PROGRAM" >/dev/null
ours=$("$BUILD/bench/bench_$PROGRAM" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
       --benchmark_format=csv 2>/dev/null | grep '_mean' | tr -d '"' |
     awk -F, '{ sub(/_mean$/, "", $1); print $1, $3 / 1e6 * ($5 == "ms" ? 1e6 : 1) }')
lua=$(lua5.4 "bench/$SCRIPT")
printf '%-22s %12s %12s %8s\n' benchmark "$LABEL ms" "Lua ms" ratio
join <(echo "$ours" | sort) <(echo "$lua" | sort) |
  awk '{ printf "%-22s %12.3f %12.3f %8.2f\n", $1, $2, $3, $2 / $3 }'
