-- The script loops of bench/Builtins.cpp for lua5.4; prints "name milliseconds" per benchmark
-- (the best of several runs).
local best = dofile((arg[0]:match("(.*/)") or "") .. "best.lua")

local text = string.rep("abcdefghij", 100) .. "needle"

local function building()
  local s = ""
  for i = 0, 19999 do s = s .. tostring(i % 10) end
  assert(#s == 20000)
end

local function pos()
  local n = 0
  for _ = 0, 19999 do n = n + string.find(text, "needle", 1, true) end
  assert(n == 20000 * 1001)
end

local function replace()
  local s
  for _ = 0, 4999 do s = string.gsub(text, "cde", "XY") end
  assert(#s == 906)
end

local hay = "a man, a plan, a canal: panama; a dog, a cat, a bat and a rat ate a banana at a bazaar today, ok!"
local function replaceshort()
  local s
  for _ = 0, 99999 do s = string.gsub(hay, "a", "XY") end
  assert(#s == 97 + 29)
end

local function upper()
  local s
  for _ = 0, 19999 do s = string.upper(text) end
  assert(#s == 1006)
end

local function sin()
  local s, f = 0, math.sin
  for i = 0, 999999 do s = s + f(i) end
  assert(s > -1000000)
end

local function sqrt()
  local s, f = 0, math.sqrt
  for i = 0, 999999 do s = s + f(i) end
  assert(s > 0)
end

-- The same steps as the built-in: straight up or down first, else the angle of the arc tangent.
local function point_direction(x1, y1, x2, y2)
  local dx, dy = x2 - x1, y2 - y1
  if dx == 0 then
    if dy > 0 then return 270 elseif dy < 0 then return 90 else return 0 end
  end
  local a = math.atan(dy, dx) * 180 / math.pi
  if a <= 0 then return -a else return 360 - a end
end
local function direction()
  local s = 0
  for i = 0, 999999 do s = s + point_direction(0, 0, i, 1 - i) end
  assert(s > 0)
end

print("BM_StringBuilding", best(building, 5))
print("BM_StringPos", best(pos, 5))
print("BM_StringReplaceAll", best(replace, 5))
print("BM_StringReplaceShort", best(replaceshort, 5))
print("BM_StringUpper", best(upper, 5))
print("BM_Sin", best(sin, 5))
print("BM_Sqrt", best(sqrt, 5))
print("BM_PointDirection", best(direction, 5))
