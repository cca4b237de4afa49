#!/usr/bin/env bash
# Runs the VM benchmarks and the same algorithms under lua5.4 and prints the ratios
# (VM time / Lua time; below 1 means the VM is faster).
exec "$(dirname "$0")/vs_lua.sh" bench_VM . bench/vm_bench.lua
