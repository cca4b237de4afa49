-- The best processor time in milliseconds of several runs of f; the Lua side of the
-- benchmarks loads it with dofile.
return function(f, runs)
  local b = math.huge
  for _ = 1, runs do
    local t = os.clock()
    f()
    local d = (os.clock() - t) * 1000
    if d < b then b = d end
  end
  return b
end
