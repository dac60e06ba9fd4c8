-- Tests of the shop's goods and of the texts its panel shows.
local ShopGoods = require "game.ShopGoods"

describe("ShopGoods", function()
  it("lists goods with unique names, prices and colours", function()
    local seen = {}
    for _, good in ipairs(ShopGoods.list) do
      assert.is_nil(seen[good.name], good.name)
      seen[good.name] = true
      assert.is_true(good.price > 0)
      local r, g, b = ShopGoods.Channels(good.color)
      for _, c in ipairs({ r, g, b }) do assert.is_true(c >= 0 and c <= 1) end
      assert.are.equal(good, ShopGoods.Find(good.name))
    end
    assert.is_nil(ShopGoods.Find("sword"), "names match exactly")
  end)

  it("reads colours as channels and refuses what is not one", function()
    assert.are.same({ 1, 0, 0.2 }, { ShopGoods.Channels("#ff0033") })
    assert.has_error(function() ShopGoods.Channels("red") end, "not a colour: red")
  end)

  it("captions a good with its price", function()
    assert.are.equal("Ring: 300 coins", ShopGoods.Caption(ShopGoods.Find("Ring")))
    assert.are.equal("Pebble: 1 coin", ShopGoods.Caption({ name = "Pebble", price = 1 }))
    assert.are.equal("", ShopGoods.Caption(nil))
  end)

  it("counts the spots left on the scratch card", function()
    local cases = {
      { 0, "Tap the card to scratch" }, { 1, "8 spots left to scratch" }, { 8, "1 spot left to scratch" },
      { 9, "All spots scratched" }, { 12, "All spots scratched" },
    }
    for _, c in ipairs(cases) do assert.are.equal(c[2], ShopGoods.ScratchText(c[1])) end
  end)

  it("shows the download's progress in whole percent", function()
    local cases = { { nil, "News 0%" }, { 0, "News 0%" }, { 0.426, "News 43%" }, { 1, "News 100%" }, { 1.5, "News 100%" }, { -1, "News 0%" } }
    for _, c in ipairs(cases) do assert.are.equal(c[2], ShopGoods.NewsText(c[1])) end
  end)
end)
