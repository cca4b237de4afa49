-- The algorithms of bench/DataStructures.cpp for lua5.4; prints "name milliseconds" per
-- benchmark (the best of several runs).
local best = dofile((arg[0]:match("(.*/)") or "") .. "best.lua")

local function list_add_read()
  local l = {}
  for i = 0, 99999 do l[#l + 1] = i end
  local s = 0
  for i = 1, 100000 do s = s + l[i] end
  assert(s == 4999950000)
end

local function make_keys(n)
  local k = {}
  for i = 0, n - 1 do k[i + 1] = "key" .. i end
  return k
end

local function find_all(m, keys, rounds)
  local s = 0
  for _ = 1, rounds do
    for i = 1, #keys do s = s + m[keys[i]] end
  end
  return s
end

local function map_add_find(keys, rounds)
  return function()
    local m = {}
    for i = 1, #keys do if m[keys[i]] == nil then m[keys[i]] = i - 1 end end
    find_all(m, keys, rounds)
  end
end

local function map_find(keys, rounds)
  local m = {}
  for i = 1, #keys do m[keys[i]] = i - 1 end
  return function() find_all(m, keys, rounds) end
end

local function queue_traffic()
  local q, head, tail = {}, 1, 1
  local s = 0
  for i = 0, 199999 do
    q[tail] = i; tail = tail + 1
    if i >= 64 then s = s + q[head]; q[head] = nil; head = head + 1 end
  end
  while head < tail do s = s + q[head]; q[head] = nil; head = head + 1 end
  assert(s == 19999900000)
end

local function grid_set_get()
  local g = {}
  for x = 0, 299 do
    local col = {}
    for y = 0, 299 do col[y + 1] = 0 end
    g[x + 1] = col
  end
  for x = 0, 299 do
    local col = g[x + 1]
    for y = 0, 299 do col[y + 1] = x + y end
  end
  local s = 0
  for x = 0, 299 do
    local col = g[x + 1]
    for y = 0, 299 do s = s + col[y + 1] end
  end
  assert(s == 26910000)
end

-- The same record per value (kind, real, text length, text), as hexadecimal text and back.
local text_list = {}
for i = 0, 9999 do text_list[i + 1] = (i % 2 == 1) and "word" or i end
local function list_text_write_read()
  local parts = { string.pack("<i4i4", 301, #text_list) }
  for i = 1, #text_list do
    local v = text_list[i]
    if type(v) == "string" then
      parts[#parts + 1] = string.pack("<i4di4", 1, 0, #v) .. v
    else
      parts[#parts + 1] = string.pack("<i4di4", 0, v, 0)
    end
  end
  local bytes = table.concat(parts)
  local hex = bytes:gsub(".", function(c) return string.format("%02X", c:byte()) end)
  local back = hex:gsub("%x%x", function(h) return string.char(tonumber(h, 16)) end)
  local pos = 9
  local out = {}
  local n = string.unpack("<i4", back, 5)
  for i = 1, n do
    local kind, real, len
    kind, real, len, pos = string.unpack("<i4di4", back, pos)
    if len > 0 then out[i] = back:sub(pos, pos + len - 1); pos = pos + len else out[i] = real end
  end
  assert(#out == 10000)
end

local k1k, k100k = make_keys(1000), make_keys(100000)
print(string.format("BM_ListAddRead %.3f", best(list_add_read, 10)))
print(string.format("BM_MapAddFind1k %.3f", best(map_add_find(k1k, 100), 10)))
print(string.format("BM_MapAddFind100k %.3f", best(map_add_find(k100k, 1), 10)))
print(string.format("BM_MapFind1k %.3f", best(map_find(k1k, 100), 10)))
print(string.format("BM_MapFind100k %.3f", best(map_find(k100k, 1), 10)))
print(string.format("BM_QueueTraffic %.3f", best(queue_traffic, 10)))
print(string.format("BM_GridSetGet %.3f", best(grid_set_get, 10)))
print(string.format("BM_ListTextWriteRead %.3f", best(list_text_write_read, 5)))
