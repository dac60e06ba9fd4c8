local s = [==[
end function ]]
]==] --[[ return
 ]] local n = #s
local e = "a\"b\\" .. 'c\'d' .. "x\z
        y" .. "one\
two" .. "\65\x41\u{41}"
local k = { [1+1] = 3; 'x', g = {h = function() return 1 end}, f = function(a) return a * 2 end }
local v = 0x10 + 1e2 + .5 + 3. + 0x1p4 + 1E-2 + 2e+1
return n, e, k, v
