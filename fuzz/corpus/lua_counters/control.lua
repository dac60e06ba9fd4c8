local s, n = 0, 0
for i = 1, 4 do
  local odd = i % 2 == 1
  if not odd then goto continue end
  s = s + i
  ::continue::
end
repeat local j = n n = n + 1 until j >= 2
while true do n = n + 1 if n == 5 then break end end
for k, v in pairs({a = 1}) do s = s + v end
if s == 1 then s = 2 elseif s == 2 then s = 3 elseif s == 3 then s = 4 else s = 5 end
do return s end
