-- The shop panel's behaviour table: the panel manager binds it to the panel's script
-- component, which forwards the panel's life events here.
--
-- The panel shows a wrap-around strip of goods (one cell per good, built from the
-- "ShopItem" template), a scratch card, the progress of the news download and a lucky-deal
-- box whose sparkles stay inside their window. Once the news is in and the card has been
-- scratched a few times the panel takes its picture (when asked to) and buys.
local ShopGoods = require "game.ShopGoods"

local ShopPanel = {}

-- Scratches after which the panel counts as tried out.
ShopPanel.scratchesToTry = 4

function ShopPanel:Awake(panel)
  -- The table outlives the panel: each opening starts afresh.
  self.frames, self.clicks, self.scratches = 0, 0, 0
  self.news, self.newsDone, self.triedAt, self.pictured = nil, nil, nil, nil
  self.panel = panel
  self.window = panel:Find("Window")
  self.behaviour = panel:GetComponent("LuaBehaviour")
  Demo.log("ShopPanel.Awake on " .. panel.name)
end

function ShopPanel:Start()
  Demo.log("ShopPanel.Start")
  self.buy = self.window:Find("BuyButton")
  self.behaviour:AddClick(self.buy, function(_, clicked)
    self.clicks = self.clicks + 1
    Demo.log("clicked " .. clicked.name)
    DemoSound.Click()
    self:OnClick()
  end, self)
  -- A run that replays a recording (velmor-player --input) gets its input from there.
  self.scripted = not os.getenv("VELMOR_DEMO_REPLAY")
  -- Effects inside the panel's effect masks draw with the UI flavour of their shader.
  UIEffectBatch.SetReplaceShader("Particles/Additive", "UI/Particles/Additive")
  self:WatchTheScratchCard()
  self:FollowTheNews()
  self:FillTheStrip()
end

-- The strip: a cell per good from the "ShopItem" template, added to the wrap-around list in
-- the catalogue's order once every cell is built. The caption names the good at the front.
function ShopPanel:FillTheStrip()
  local items = self.window:Find("Items")
  local strip = items:GetComponent("WrapScroll")
  local caption = self.window:Find("Caption"):GetComponent("Text")
  strip:SetItemsChangeListener(function(cell)
    caption.text = ShopGoods.Caption(ShopGoods.Find(cell.name))
    Demo.log("item strip shows " .. cell.name)
  end)

  local cells, built = {}, 0
  local resources = Velmor.LuaHelper.GetResManager()
  for i, good in ipairs(ShopGoods.list) do
    resources:LoadUIPrefab("shop", "ShopItem", items:Find("Content"), { good = good }, function(cell)
      cell.name = good.name
      cell:GetComponent("Image"):SetColor(ShopGoods.Channels(good.color))
      cell:Find("Name"):GetComponent("Text").text = good.name
      cell:Find("Price"):GetComponent("Text").text = tostring(good.price)
      cells[i] = cell
      built = built + 1
      if built < #ShopGoods.list then return end
      for _, c in ipairs(cells) do strip:AddListItem(c) end
      strip:ArrageItems()
      strip:ScrollToIndex(0)
      for _, c in ipairs(cells) do self:ListenToTheGood(c, caption) end
      if self.scripted then self:TryTheGoods(items, cells[2]) end
    end)
  end
end

-- A long press on a good (through its pointer-event bridge) names it in the caption.
function ShopPanel:ListenToTheGood(cell, caption)
  local bridge = LuaEventTriggerListener.Get(cell)
  bridge.onPress = function(o, down) if down then Demo.log("pressed " .. o.name) end end
  bridge.onLongPress = function(o)
    caption.text = ShopGoods.Caption(ShopGoods.Find(o.name))
    Demo.log("long press on " .. o.name)
  end
end

-- Scripted input: a long press on a good, a drag of the strip to the right by well over half
-- its width (which brings goods from the far end round to the front and lets go on the
-- good before the first one in view), then a few taps on the scratch card.
function ShopPanel:TryTheGoods(items, cell)
  Input.HoldObject(cell, 0.5)
  local x, y = Input.ObjectCentre(items)
  Input.Drag(x - 140, y, x + 196, y, 12)
  local card = self.window:Find("Scratch/Cover")
  for _ = 1, ShopPanel.scratchesToTry do Input.TapObject(card) end
end

-- The card's own button rubs a spot off (the template binds it); the panel counts the taps.
function ShopPanel:WatchTheScratchCard()
  local label = self.window:Find("ScratchLabel"):GetComponent("Text")
  label.text = ShopGoods.ScratchText(0)
  self.behaviour:AddClick(self.window:Find("Scratch/Cover"), function()
    self.scratches = self.scratches + 1
    label.text = ShopGoods.ScratchText(self.scratches)
    Demo.log("scratched the card (" .. self.scratches .. ")")
  end, self)
end

-- The progress bar follows the news download frame by frame.
function ShopPanel:FollowTheNews()
  local news = self.window:Find("News")
  self.bar = news:GetComponent("ProgressBar")
  self.newsLabel = news:Find("Label"):GetComponent("Text")
  local headline = news:Find("Headline"):GetComponent("Text")
  self:ShowProgress(0)
  local panel = self.panel
  self.news = Demo.DownloadNews(function(d)
    if LuaRuntime.IsNone(panel) then return end -- the panel went before the news came
    self.newsDone = true
    if d.IsDone then
      self:ShowProgress(d.Progress)
      headline.text = (d.text:gsub("%s+$", ""))
    else
      self.newsLabel.text = "News failed"
    end
  end)
  if not self.news then
    self.newsDone = true
    headline.text = "No news server"
  end
end

function ShopPanel:ShowProgress(progress)
  self.bar.Value = progress
  self.newsLabel.text = ShopGoods.NewsText(progress)
end

function ShopPanel:Update()
  self.frames = self.frames + 1
  if self.news and not self.newsDone then self:ShowProgress(self.news.Progress) end
  if self.triedAt or not self.newsDone or self.scratches < ShopPanel.scratchesToTry then return end
  -- One frame later, so that what the last tap changed has been redrawn.
  self.triedAt = self.frames + 1
end

function ShopPanel:LateUpdate()
  if self.triedAt ~= self.frames or self.pictured then return end
  self.pictured = true
  -- `make demo` asks for a picture of the panel once it has been tried out.
  local picture = os.getenv("VELMOR_DEMO_PICTURE")
  if picture and Engine.Screenshot(picture) then Demo.log("picture of the shop panel: " .. picture) end
  -- A scripted click: a tap at the next input step.
  if self.scripted then Engine.Click(self.buy) end
end

function ShopPanel:OnClick()
  Demo.log("ShopPanel.OnClick after " .. self.frames .. " frame(s); closing the panel")
  Velmor.LuaHelper.GetPanelManager():ClosePanel("Shop")
end

function ShopPanel:OnDestroy()
  Demo.log("ShopPanel.OnDestroy")
  Demo.Finished(self.clicks)
end

return ShopPanel
