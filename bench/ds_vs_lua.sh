#!/usr/bin/env bash
# Runs the data-structure benchmarks and the same algorithms under lua5.4 and prints the ratios
# (our time / Lua time; below 1 means ours is faster).
exec "$(dirname "$0")/vs_lua.sh" bench_DataStructures . bench/ds_bench.lua
