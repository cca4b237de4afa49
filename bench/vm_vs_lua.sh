#!/usr/bin/env bash
# Runs the VM benchmarks beside the same algorithms under lua5.4 and, when installed,
# `luajit -joff` (its interpreter alone), ROUNDS times (5 unless given), and prints for each
# benchmark the median over the rounds of the ratio taken within one round (VM time / Lua
# time; below 1 means the VM is faster). Every side counts processor time. A row's layouts
# (name_d: push.d constants with operators typed on d; name_w: push.e / push.i; see
# bench/VM.cpp) are each set against the same Lua run of the row.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
ROUNDS=${ROUNDS:-5}
# The tree executor's columns (name_tree) are left to tree_vs_vm.sh.
FILTER=${1:-^BM_[A-Za-z0-9]+(_[dw])?$}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 6 --target bench_VM >/dev/null
jit=$(command -v luajit || true)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# "row name ms" per VM benchmark, sorted by row, the layout suffix taken off for the row.
vm_rows() {
  "$BUILD/bench/bench_VM" --benchmark_filter="$FILTER" --benchmark_format=csv 2>/dev/null | grep '^"BM_' |
    tr -d '"' | awk -F, '{ u = $5; f = (u == "ms") ? 1 : (u == "us") ? 1e-3 : (u == "ns") ? 1e-6 : 1e3;
                           row = $1; sub(/_[dw]$/, "", row); print row, $1, $4 * f }' | sort -k1,1
}
for r in $(seq "$ROUNDS"); do
  vm_rows > "$out/vm"
  lua5.4 bench/vm_bench.lua | sort -k1,1 > "$out/lua"
  join "$out/vm" "$out/lua" | awk -v r="$r" '{ print $2, r, $3, $4, $3 / $4 }' >> "$out/ratios_lua"
  if [ -n "$jit" ]; then
    "$jit" -joff bench/vm_bench.lua | sort -k1,1 > "$out/jit"
    join "$out/vm" "$out/jit" | awk -v r="$r" '{ print $2, r, $3, $4, $3 / $4 }' >> "$out/ratios_jit"
  fi
done
# The median of one column (5: the ratio, 3: the VM's ms, 4: the other's ms) per benchmark.
source bench/median.sh
printf '%-24s %10s %10s %8s' benchmark "VM ms" "lua5.4 ms" ratio
[ -n "$jit" ] && printf ' %10s %8s' "luajit ms" ratio
printf '\n'
join <(median "$out/ratios_lua" 3) <(median "$out/ratios_lua" 4) | join - <(median "$out/ratios_lua" 5) > "$out/t"
if [ -n "$jit" ]; then
  join "$out/t" <(median "$out/ratios_jit" 4) | join - <(median "$out/ratios_jit" 5) > "$out/table"
else
  cp "$out/t" "$out/table"
fi
# In the benchmark program's order: each row, then its layouts.
"$BUILD/bench/bench_VM" --benchmark_list_tests --benchmark_filter="$FILTER" 2>/dev/null | awk '{ print NR, $1 }' |
  sort -k2,2 | join -1 2 -2 1 - "$out/table" | sort -k2,2n | cut -d' ' -f1,3- |
  awk '{ if (NF >= 6) printf "%-24s %10.3f %10.3f %8.2f %10.3f %8.2f\n", $1, $2, $3, $4, $5, $6;
         else printf "%-24s %10.3f %10.3f %8.2f\n", $1, $2, $3, $4 }'
