#!/usr/bin/env bash
# Runs execute_string of a ten-statement text and Lua 5.4's load and call of the same code,
# and prints the ratio (player time / Lua time; below 1 means the player is faster).
set -euo pipefail
cd "$(dirname "$0")/.."
bench/vs_lua.sh bench_Execute '^BM_ExecuteString$' bench/execute_bench.lua
