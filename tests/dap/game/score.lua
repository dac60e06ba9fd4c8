local Score = {}

function Score.add(a, b)
  local sum = a + b
  return sum
end

return Score
