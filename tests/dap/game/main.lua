-- The debugger tests' game: each line the tests stop at is named in debugging.test.js.
local Score = require("score")
local bonus = 5

local function award(points)
  local total = Score.add(points, bonus)
  return total
end

local result = award(10)
print("result", result)

local co = coroutine.create(function(seed)
  local doubled = seed * 2
  coroutine.yield(doubled)
  return doubled + 1
end)
coroutine.resume(co, 21)
coroutine.resume(co)

local sum = 0
for i = 1, 10 do
  sum = sum + i
end
local label = "sum"
print(label, sum)

if arg[1] == "fail" then
  local broken = nil
  print(broken.field)
end
Engine.Quit(sum == 55 and 3 or 4)
