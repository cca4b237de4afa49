#!/usr/bin/env bash
# json_decode and json_encode of a 1 MB document beside Python's json.loads and json.dumps of
# the same text in the same run; prints both times and the ratio (our time / Python's; below 1
# means ours is faster).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 8 --target bench_Json >/dev/null
doc=$(mktemp)
trap 'rm -f "$doc"' EXIT
ours=$(TAV_JSON_DOCUMENT="$doc" "$BUILD/bench/bench_Json" --benchmark_repetitions=5 \
         --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_mean' | tr -d '"' |
       awk -F, '{ sub(/_mean$/, "", $1); print $1, $3 }')
python=$(python3 - "$doc" <<'PY'
import json, sys, time
text = open(sys.argv[1], encoding="utf-8").read()
def best(f):
    b = 1e9
    for _ in range(5):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b * 1000
value = json.loads(text)
print("BM_JsonDecode_1MB", best(lambda: json.loads(text)))
print("BM_JsonEncode_1MB", best(lambda: json.dumps(value)))
PY
)
printf '%-20s %10s %10s %8s\n' benchmark "ours ms" "Python ms" ratio
join <(echo "$ours" | sort) <(echo "$python" | sort) | awk '{ printf "%-20s %10.2f %10.2f %8.2f\n", $1, $2, $3, $2 / $3 }'
