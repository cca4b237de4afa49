-- The algorithms of bench/Motion.cpp for lua5.4; prints "name milliseconds" per benchmark
-- (the best of several runs).
local best = dofile((arg[0]:match("(.*/)") or "") .. "best.lua")

-- The 200 x 200 grid with its three walls, column by column, 0 free and -1 forbidden.
local H, V, CELL = 200, 200, 8
local cells = {}
for i = 0, H * V - 1 do cells[i] = 0 end
for _, c in ipairs({50, 100, 150}) do
  for r = 0, V - 1 do
    local open_bottom = c ~= 100
    if (open_bottom and r < 190) or (not open_bottom and r >= 10) then cells[c * V + r] = -1 end
  end
end

local queue = {}
local function grid_path()
  local m = cells
  local start, goal = 0, (H - 1) * V + (V - 1)
  local read, write = 1, 1
  m[start] = 1
  queue[write] = start; write = write + 1
  local found = false
  while read < write do
    local cell = queue[read]; read = read + 1
    if cell == goal then found = true break end
    local x, y = cell // V, cell % V
    local mark = m[cell] + 1
    local l = x > 0 and m[cell - V] == 0
    local r = x < H - 1 and m[cell + V] == 0
    local u = y > 0 and m[cell - 1] == 0
    local d = y < V - 1 and m[cell + 1] == 0
    local dl = d and l and m[cell - V + 1] == 0
    local ul = u and l and m[cell - V - 1] == 0
    local dr = d and r and m[cell + V + 1] == 0
    local ur = u and r and m[cell + V - 1] == 0
    if l then m[cell - V] = mark; queue[write] = cell - V; write = write + 1 end
    if r then m[cell + V] = mark; queue[write] = cell + V; write = write + 1 end
    if u then m[cell - 1] = mark; queue[write] = cell - 1; write = write + 1 end
    if d then m[cell + 1] = mark; queue[write] = cell + 1; write = write + 1 end
    if dl then m[cell - V + 1] = mark; queue[write] = cell - V + 1; write = write + 1 end
    if ul then m[cell - V - 1] = mark; queue[write] = cell - V - 1; write = write + 1 end
    if dr then m[cell + V + 1] = mark; queue[write] = cell + V + 1; write = write + 1 end
    if ur then m[cell + V - 1] = mark; queue[write] = cell + V - 1; write = write + 1 end
  end
  assert(found)
  -- The walk back, then the marks back to free.
  local path, cell = {}, goal
  while cell ~= start do
    local x, y, want = cell // V, cell % V, m[cell] - 1
    local function is(dx, dy)
      local nx, ny = x + dx, y + dy
      return nx >= 0 and nx < H and ny >= 0 and ny < V and m[nx * V + ny] == want
    end
    local dx, dy = 0, 0
    if is(-1, 0) then dx = -1 elseif is(1, 0) then dx = 1 elseif is(0, -1) then dy = -1
    elseif is(0, 1) then dy = 1 elseif is(-1, 1) then dx, dy = -1, 1 elseif is(1, 1) then dx, dy = 1, 1
    elseif is(-1, -1) then dx, dy = -1, -1 else dx, dy = 1, -1 end
    cell = (x + dx) * V + (y + dy)
    path[#path + 1] = {(x + dx) * CELL + CELL // 2, (y + dy) * CELL + CELL // 2}
  end
  for i = 0, H * V - 1 do if m[i] > 0 then m[i] = 0 end end
  return #path
end

-- A smooth open path through 1,000 points: each corner subdivided 4 deep, then the lengths.
local function smooth_path()
  local px, py, ps = {}, {}, {}
  for i = 0, 999 do px[i] = i * 10; py[i] = (i % 2) * 40; ps[i] = 100 end
  local cx, cy, cs, n = {}, {}, {}, 0
  local function push(x, y, s) n = n + 1; cx[n] = x; cy[n] = y; cs[n] = s end
  local function sub(depth, x0, y0, s0, x1, y1, s1, x2, y2, s2)
    if depth == 0 then return end
    local mx, my, ms = (x0 + 2 * x1 + x2) / 4, (y0 + 2 * y1 + y2) / 4, (s0 + 2 * s1 + s2) / 4
    if (x1 - x0) ^ 2 + (y1 - y0) ^ 2 > 16 then sub(depth - 1, x0, y0, s0, (x0 + x1) / 2, (y0 + y1) / 2, (s0 + s1) / 2, mx, my, ms) end
    push(mx, my, ms)
    if (x1 - x2) ^ 2 + (y1 - y2) ^ 2 > 16 then sub(depth - 1, mx, my, ms, (x1 + x2) / 2, (y1 + y2) / 2, (s1 + s2) / 2, x2, y2, s2) end
  end
  push(px[0], py[0], ps[0])
  for i = 1, 998 do
    sub(4, (px[i - 1] + px[i]) / 2, (py[i - 1] + py[i]) / 2, (ps[i - 1] + ps[i]) / 2, px[i], py[i], ps[i],
        (px[i] + px[i + 1]) / 2, (py[i] + py[i + 1]) / 2, (ps[i] + ps[i + 1]) / 2)
  end
  push(px[999], py[999], ps[999])
  local len = 0
  for i = 2, n do len = len + math.sqrt((cx[i] - cx[i - 1]) ^ 2 + (cy[i] - cy[i - 1]) ^ 2) end
  return len
end

-- 1,000 potential steps of 4 toward a goal 4,000 away in the open: the direction to the goal,
-- the turn test and two free places (always free here) per step, each position added.
local function potential_path()
  local x, y, dir = 0, 0, 0
  local gx, gy, s = 4000, 0, 4
  local xs, ys = {x}, {y}
  local pi = 3.1415927410125732
  local function free() return true end
  for _ = 1, 100000 do
    local dx, dy = gx - x, gy - y
    if s >= math.sqrt(dx * dx + dy * dy) then xs[#xs + 1] = gx; ys[#ys + 1] = gy; return #xs end
    local a = dx == 0 and (dy > 0 and 270 or (dy < 0 and 90 or 0)) or -math.deg(math.atan(dy, dx))
    if a < 0 then a = a + 360 end
    local d = math.abs(a % 360 - dir % 360)
    if d > 180 then d = 360 - d end
    if d <= 30 then
      local r = a * pi / 180
      local c, sn = math.cos(r), math.sin(r)
      if free(x + c * 3 * s, y - sn * 3 * s) and free(x + c * s, y - sn * s) then
        dir = a; x = x + c * s; y = y - sn * s
      end
    end
    xs[#xs + 1] = x; ys[#ys + 1] = y
  end
end

print("BM_GridPath200 " .. best(grid_path, 20))
print("BM_SmoothPath1000 " .. best(smooth_path, 20))
print("BM_PotentialPath1000 " .. best(potential_path, 20))
