#!/usr/bin/env bash
# Runs the built-in script loops and the same loops under lua5.4 and prints the ratios
# (player time / Lua time; below 1 means the player is faster).
set -euo pipefail
cd "$(dirname "$0")/.."
bench/vs_lua.sh bench_Builtins '^BM_(String|Sin|Sqrt|Point)' bench/builtins_bench.lua
