#!/usr/bin/env bash
# vs_lua.sh TARGET FILTER LUA_FILE: builds the benchmark program TARGET, runs its benchmarks
# that match FILTER and the Lua file under lua5.4, and prints the ratios (player time / Lua
# time; below 1 means the player is faster). Both sides count processor time (os.clock on the
# Lua side), so a busy machine disturbs the ratio less.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 8 --target "$1" >/dev/null
ours=$("$BUILD/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=5 \
         --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_mean' |
       tr -d '"' | awk -F, '{ sub(/_mean$/, "", $1); print $1, $4 / 1e6 * ($5 == "ms" ? 1e6 : 1) }')
lua=$(lua5.4 "$3")
printf '%-22s %12s %12s %8s\n' benchmark "player ms" "Lua ms" ratio
join <(echo "$ours" | sort) <(echo "$lua" | sort) |
  awk '{ printf "%-22s %12.3f %12.3f %8.2f\n", $1, $2, $3, $2 / $3 }'
