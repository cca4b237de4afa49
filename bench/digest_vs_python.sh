#!/usr/bin/env bash
# MD5, SHA-1 and base64 on 64 MiB: the player's codecs beside Python's hashlib and base64 in the
# same run; prints both rates and the ratio (player rate / Python rate; above 1 means faster).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAV_TESTS=OFF -DTAV_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 8 --target bench_Builtins >/dev/null
ours=$("$BUILD/bench/bench_Builtins" --benchmark_filter='64MiB' --benchmark_repetitions=5 \
         --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_mean' | tr -d '"' |
       awk -F, '{ sub(/_mean$/, "", $1); print $1, $3 / 1e6 * ($5 == "ms" ? 1e6 : 1) }')
python=$(python3 - <<'PY'
import base64, hashlib, os, time
# The rates do not depend on the bytes, so random ones stand in for the player's sequence.
data = os.urandom(64 << 20)
text = base64.b64encode(data)
def best(f):
    b = 1e9
    for _ in range(5):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b * 1000
print("BM_MD5_64MiB", best(lambda: hashlib.md5(data).digest()))
print("BM_SHA1_64MiB", best(lambda: hashlib.sha1(data).digest()))
print("BM_Base64Encode_64MiB", best(lambda: base64.b64encode(data)))
print("BM_Base64Decode_64MiB", best(lambda: base64.b64decode(text)))
PY
)
printf '%-24s %12s %12s %8s\n' benchmark "player MB/s" "Python MB/s" ratio
join <(echo "$ours" | sort) <(echo "$python" | sort) |
  awk '{ printf "%-24s %12.0f %12.0f %8.2f\n", $1, 64 * 1.048576 * 1000 / $2, 64 * 1.048576 * 1000 / $3, $3 / $2 }'
