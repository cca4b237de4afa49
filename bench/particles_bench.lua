-- The particle update of bench/Particles.cpp for lua5.4: 10,000 particles aged, moved with
-- gravity and wiggle, coloured over three colours and faded; prints "name milliseconds" (the
-- best of several runs).
local best = dofile((arg[0]:match("(.*/)") or "") .. "best.lua")

local N, rad = 10000, math.pi / 180
local floor, sqrt, cos, sin, atan = math.floor, math.sqrt, math.cos, math.sin, math.atan
local seed = 1
local function rnd()
  seed = (seed * 214013 + 2531011) % 4294967296
  return (floor(seed / 65536) % 32768) / 32768
end
local function merge(a, b, f)
  local c = 0
  for s = 0, 16, 8 do
    local x, y = floor(a / 2 ^ s) % 256, floor(b / 2 ^ s) % 256
    c = c + floor(x + (y - x) * f + 0.5) * 2 ^ s
  end
  return c
end
local function tri(w) return (w > 2 and 4 - w or w) - 1 end

local ps = {}
for i = 1, N do
  ps[i] = {x = rnd() * 640, y = rnd() * 480, speed = 0.5 + rnd() * 1.5, dir = rnd() * 360, age = 0,
           life = 1000000, seed = floor(rnd() * 100000), colour = 255, alpha = 1, size = 0.1 + rnd() * 0.1}
end

local function update()
  for i = 1, #ps do
    local p = ps[i]
    p.age = p.age + 1
    if p.age >= p.life then p.alive = false end
  end
  for i = 1, #ps do
    local p = ps[i]
    local d = p.dir * rad
    local vx, vy = p.speed * cos(d), -p.speed * sin(d)
    vx, vy = vx + 0.01 * cos(270 * rad), vy - 0.01 * sin(270 * rad)
    local len = sqrt(vx * vx + vy * vy)
    if len > 0 then
      local a = atan(-vy, vx) / rad
      if a < 0 then a = a + 360 end
      p.dir, p.speed = a, len
    end
    local sd = p.dir + 15 * tri(((p.age + 3 * p.seed) % 24) / 6)
    local sp = p.speed + 0.5 * tri(((p.age + 4 * p.seed) % 20) / 5)
    p.x = p.x + sp * cos(sd * rad)
    p.y = p.y - sp * sin(sd * rad)
  end
  for i = 1, #ps do
    local p = ps[i]
    local f = 2 * p.age / p.life
    if f < 1 then p.colour = merge(255, 65280, f) else p.colour = merge(65280, 16711680, f - 1) end
    local c = 2 * p.age / p.life
    p.alpha = c < 1 and (1 - c) * 1 + c * 0.6 or (2 - c) * 0.6 + (c - 1) * 0.2
  end
end

print("BM_ParticleUpdate " .. best(function() for _ = 1, 20 do update() end end, 5) / 20)
