-- The timing the Lua benchmarks share: the best of several runs of f, in milliseconds.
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
