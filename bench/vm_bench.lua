-- The algorithms of bench/VM.cpp for lua5.4; prints "name milliseconds" per benchmark
-- (the best of several runs).
local best = dofile((arg[0]:match("(.*/)") or "") .. "best.lua")

local self = { }          -- an instance: its variables in a table
G = 0                     -- a global

local function numeric()
  local s = 0
  for i = 0, 999999 do s = s + (i * 3 + 1) % 7 end
  assert(s == 2999998)
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local function fibrun() assert(fib(25) == 75025) end

local function strings()
  local s = ""
  for i = 0, 19999 do local t = "ab"; s = s .. t end
  assert(#s == 40000)
end

local function arrays()
  local arr = {}
  for i = 0, 99999 do arr[i] = i end
  local s = 0
  for i = 0, 99999 do s = s + arr[i] end
  assert(s == 4999950000)
end

local function vars()
  self.px = 0
  G = 0
  for i = 0, 499999 do self.px = self.px + 1; G = G + self.px end
  assert(G == 125000250000)
end

print(string.format("BM_NumericLoop %.3f", best(numeric, 10)))
print(string.format("BM_FibRecursive %.3f", best(fibrun, 10)))
print(string.format("BM_StringBuilding %.3f", best(strings, 10)))
print(string.format("BM_ArrayFillAndRead %.3f", best(arrays, 10)))
print(string.format("BM_InstanceAndGlobal %.3f", best(vars, 10)))
