-- The text of bench/Execute.cpp for lua5.4: loaded and called 1,000 times with one argument;
-- prints "name milliseconds" (the best of several runs).
local best = dofile((arg[0]:match("(.*/)") or "") .. "best.lua")

local text = "local a, b, c, d, e, f, g; a = ...; b = a * 2 + 1; c = b - a; if c > 3 then c = c / 2 end; " ..
             "d = a + b + c; e = d % 7; f = e * e; g = f + 1; return g"

local function run()
  local sum = 0
  for i = 0, 999 do sum = sum + load(text)(i) end
  assert(load(text)(999) == 26)
  return sum
end

print(string.format("BM_ExecuteString %.3f", best(run, 10)))
