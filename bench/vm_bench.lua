-- The algorithms of bench/VM.cpp for lua5.4 and luajit; prints "name milliseconds" per
-- benchmark: the mean processor time of as many runs as fill half a second.
local function mean(f)
  f()
  local runs, total = 0, 0
  repeat
    local t = os.clock()
    f()
    total = total + (os.clock() - t)
    runs = runs + 1
  until total >= 0.5
  return total / runs * 1000
end

local self = { }          -- an instance: its variables in a table
G = 0                     -- a global

local function localloop()
  local s = 0.0
  for i = 0, 9999999 do s = s + i * i end
  assert(s > 3.3e20)
end

local function localsum()
  local s = 0.0
  for i = 0, 9999999 do s = s + i end
  assert(s == 49999995000000)
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local function fib30() assert(fib(30) == 832040) end

local function add2(a, b) return a + b end
local function scriptcall()
  local s = 0
  for i = 0, 999999 do s = add2(s, i) end
  assert(s == 499999500000)
end

local function array1d()
  local arr = {}
  for i = 0, 999999 do arr[i] = i end
  local s = 0
  for i = 0, 999999 do s = s + arr[i] end
  assert(s == 499999500000)
end

local function array2d()
  local grid = {}
  for i = 0, 999 do
    local row = {}
    grid[i] = row
    for j = 0, 999 do row[j] = i + j end
  end
  local s = 0
  for i = 0, 999 do for j = 0, 999 do s = s + grid[i][j] end end
  assert(s == 999000000)
end

local function appendtext()
  local t, parts = "ab", {}
  for i = 1, 100000 do parts[i] = t end
  assert(#table.concat(parts) == 200000)
end

local objects = {}
for i = 1, 1000 do objects[i] = { x = 0, cnt = 0 } end
local function withbuiltin()
  for _ = 1, 1000 do
    for k = 1, #objects do local o = objects[k]; o.x = o.x + 1 end
  end
end

local function instancevars()
  self.px = 0
  G = 0
  for i = 0, 9999999 do self.px = self.px + 1; G = G + self.px end
  assert(G == 50000005000000)
end

local function emptyloop()
  local n = 0
  for i = 0, 9999999 do end
end

local function appendliteral()
  local parts = {}
  for i = 1, 100000 do parts[i] = "ab" end
  assert(#table.concat(parts) == 200000)
end

local function withuser()
  for k = 1, #objects do objects[k].cnt = 0 end
  for _ = 1, 1000 do
    for k = 1, #objects do local o = objects[k]; o.cnt = o.cnt + 1 end
  end
end

local function numeric()
  local s = 0
  for i = 0, 999999 do s = s + (i * 3 + 1) % 7 end
  assert(s == 2999998)
end

local function mapaddfind()
  local m = {}
  for i = 0, 99999 do if m[i * 3] == nil then m[i * 3] = i end end
  local s = 0
  for i = 0, 99999 do s = s + m[i * 3] end
  assert(s == 4999950000)
end

local function listaddread()
  local l = {}
  for i = 0, 99999 do l[#l + 1] = i end
  local s = 0
  for i = 0, 99999 do s = s + l[i + 1] end
  assert(s == 4999950000)
end

local text = string.rep("abcdefghij", 100) .. "needle"
local function stringpos()
  local n = 0
  for _ = 0, 19999 do n = n + string.find(text, "needle", 1, true) end
  assert(n == 20000 * 1001)
end

local function stringupper()
  local s
  for _ = 0, 19999 do s = string.upper(text) end
  assert(#s == 1006)
end

local function stringreplaceall()
  local s
  for _ = 0, 4999 do s = string.gsub(text, "cde", "XY") end
  assert(#s == 906)
end

local function maths()
  local s, sqrt, sin, floor, abs = 0, math.sqrt, math.sin, math.floor, math.abs
  for i = 0, 999999 do s = s + sqrt(i) + sin(i) + floor(i / 3) + abs(-i) end
  assert(s > 0)
end

local rows = {
  { "BM_LocalLoop", localloop }, { "BM_LocalSum", localsum }, { "BM_Fib30", fib30 }, { "BM_ScriptCall", scriptcall },
  { "BM_Array1D", array1d }, { "BM_Array2D", array2d }, { "BM_AppendText", appendtext },
  { "BM_WithBuiltin", withbuiltin }, { "BM_InstanceVars", instancevars },
  { "BM_MapAddFind", mapaddfind }, { "BM_ListAddRead", listaddread }, { "BM_StringPos", stringpos },
  { "BM_StringUpper", stringupper }, { "BM_StringReplaceAll", stringreplaceall }, { "BM_Maths", maths },
  { "BM_EmptyLoop", emptyloop }, { "BM_AppendLiteral", appendliteral }, { "BM_WithUser", withuser },
  { "BM_NumericLoop", numeric },
}
for _, r in ipairs(rows) do print(string.format("%s %.3f", r[1], mean(r[2]))) end
