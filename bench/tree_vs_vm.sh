#!/usr/bin/env bash
# Runs each VM benchmark row (our compiler's layout) beside the same code on the tree executor
# (-oldexec), ROUNDS times (5 unless given), and prints per row the median over the rounds of
# the ratio taken within one round (tree time / VM time). A row whose code the tree executor
# does not accept runs a variant on both (name_tree beside name_treevm; see bench/VM.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
ROUNDS=${ROUNDS:-5}
FILTER=${1:-.}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 6 --target bench_VM >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for r in $(seq "$ROUNDS"); do
  # "name ms" of the plain rows and their tree columns.
  "$BUILD/bench/bench_VM" --benchmark_filter="^BM_[A-Za-z0-9]+(_tree|_treevm)?\$" --benchmark_format=csv 2>/dev/null |
    grep '^"BM_' | tr -d '"' | grep -E "$FILTER" |
    awk -F, '{ u = $5; f = (u == "ms") ? 1 : (u == "us") ? 1e-3 : (u == "ns") ? 1e-6 : 1e3; print $1, $4 * f }' > "$out/t"
  awk -v r="$r" '{ ms[$1] = $2 }
    END { for (n in ms) if (n ~ /_tree$/) { row = substr(n, 1, length(n) - 5);
            vm = ((row "_treevm") in ms) ? ms[row "_treevm"] : ms[row];
            if (vm > 0) print row, r, vm, ms[n], ms[n] / vm } }' "$out/t" >> "$out/ratios"
done
# The median of one column (3: the VM's ms, 4: the tree's ms, 5: the ratio) per row.
source bench/median.sh
printf '%-24s %10s %10s %8s\n' benchmark "VM ms" "tree ms" ratio
join <(median "$out/ratios" 3) <(median "$out/ratios" 4) | join - <(median "$out/ratios" 5) > "$out/table"
# In the benchmark program's order.
"$BUILD/bench/bench_VM" --benchmark_list_tests --benchmark_filter='^BM_[A-Za-z0-9]+$' 2>/dev/null | awk '{ print NR, $1 }' |
  sort -k2,2 | join -1 2 -2 1 - "$out/table" | sort -k2,2n | cut -d' ' -f1,3- |
  awk '{ printf "%-24s %10.3f %10.3f %8.2f\n", $1, $2, $3, $4 }'
