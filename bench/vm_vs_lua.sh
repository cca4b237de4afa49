#!/usr/bin/env bash
# Runs the VM benchmarks beside the same algorithms under lua5.4 and, when installed,
# `luajit -joff` (its interpreter alone), ROUNDS times (5 unless given), and prints for each
# benchmark the median over the rounds of the ratio taken within one round (VM time / Lua
# time; below 1 means the VM is faster). Every side counts processor time.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
ROUNDS=${ROUNDS:-5}
FILTER=${1:-.}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 6 --target bench_VM >/dev/null
jit=$(command -v luajit || true)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for r in $(seq "$ROUNDS"); do
  "$BUILD/bench/bench_VM" --benchmark_filter="$FILTER" --benchmark_format=csv 2>/dev/null | grep '^"BM_' |
    tr -d '"' | awk -F, '{ u = $5; f = (u == "ms") ? 1 : (u == "us") ? 1e-3 : (u == "ns") ? 1e-6 : 1e3;
                           print $1, $4 * f }' | sort > "$out/vm"
  lua5.4 bench/vm_bench.lua | sort > "$out/lua"
  join "$out/vm" "$out/lua" | awk -v r="$r" '{ print $1, r, $2, $3, $2 / $3 }' >> "$out/ratios_lua"
  if [ -n "$jit" ]; then
    "$jit" -joff bench/vm_bench.lua | sort > "$out/jit"
    join "$out/vm" "$out/jit" | awk -v r="$r" '{ print $1, r, $2, $3, $2 / $3 }' >> "$out/ratios_jit"
  fi
done
# The median of one column (5: the ratio, 3: the VM's ms, 4: the other's ms) per benchmark.
median() {
  sort -k1,1 -k"$2","$2"g "$1" | awk -v c="$2" '
    { name[NR] = $1; v[NR] = $c }
    END { i = 1; while (i <= NR) { j = i; while (j <= NR && name[j] == name[i]) j++;
          n = j - i; m = (n % 2) ? v[i + (n - 1) / 2] : (v[i + n / 2 - 1] + v[i + n / 2]) / 2;
          print name[i], m; i = j } }'
}
printf '%-20s %10s %10s %8s' benchmark "VM ms" "lua5.4 ms" ratio
[ -n "$jit" ] && printf ' %10s %8s' "luajit ms" ratio
printf '\n'
join <(median "$out/ratios_lua" 3) <(median "$out/ratios_lua" 4) | join - <(median "$out/ratios_lua" 5) > "$out/t"
if [ -n "$jit" ]; then
  join "$out/t" <(median "$out/ratios_jit" 4) | join - <(median "$out/ratios_jit" 5) |
    awk '{ printf "%-20s %10.3f %10.3f %8.2f %10.3f %8.2f\n", $1, $2, $3, $4, $5, $6 }'
else
  awk '{ printf "%-20s %10.3f %10.3f %8.2f\n", $1, $2, $3, $4 }' "$out/t"
fi
