-- The shop's goods and the texts the shop panel shows for them. No engine calls here, so the
-- shop's wording can be tested on its own.
local ShopGoods = {}

-- In the order the strip shows them; colours as "#rrggbb".
ShopGoods.list = {
  { name = "Sword",   price = 120, color = "#e57373" },
  { name = "Shield",  price = 90,  color = "#ffb74d" },
  { name = "Potion",  price = 25,  color = "#fff176" },
  { name = "Lantern", price = 40,  color = "#81c784" },
  { name = "Map",     price = 15,  color = "#4dd0e1" },
  { name = "Boots",   price = 60,  color = "#64b5f6" },
  { name = "Ring",    price = 300, color = "#ba68c8" },
}

-- The scratch card is a 3 x 3 grid of spots.
ShopGoods.scratchSpots = 9

function ShopGoods.Find(name)
  for _, good in ipairs(ShopGoods.list) do
    if good.name == name then return good end
  end
end

-- "#rrggbb" as three channels from 0 to 1.
function ShopGoods.Channels(color)
  local r, g, b = color:match("^#(%x%x)(%x%x)(%x%x)$")
  if not r then error("not a colour: " .. tostring(color)) end
  return tonumber(r, 16) / 255, tonumber(g, 16) / 255, tonumber(b, 16) / 255
end

function ShopGoods.Caption(good)
  if not good then return "" end
  return good.name .. ": " .. good.price .. (good.price == 1 and " coin" or " coins")
end

function ShopGoods.ScratchText(scratches)
  if scratches <= 0 then return "Tap the card to scratch" end
  local left = math.max(ShopGoods.scratchSpots - scratches, 0)
  if left == 0 then return "All spots scratched" end
  return left .. (left == 1 and " spot" or " spots") .. " left to scratch"
end

-- A download's progress (0..1, or nil before it starts) as the label over the bar.
function ShopGoods.NewsText(progress)
  local p = math.min(math.max(progress or 0, 0), 1)
  return string.format("News %d%%", math.floor(p * 100 + 0.5))
end

return ShopGoods
