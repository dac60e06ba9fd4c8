local M = {sub = {}}
function M.sub:add(x) return x + 1 end
local function twice(f, x) return f(M.sub, f(M.sub, x)) end
local t, u = {}, {}
t.a, u[1], t['b'] = 1, 2
;(function() t[1] = 'x' end)()
local s = ('a'):rep(2) .. tostring(#t) .. type 'x'
M.sub:add(1)
return twice(M.sub.add, 1), ...
