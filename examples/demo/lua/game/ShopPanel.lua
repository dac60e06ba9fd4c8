-- The shop panel's behaviour table: the panel manager binds it to the panel's script
-- component, which forwards the panel's life events here.
local ShopPanel = { frames = 0, clicks = 0 }

function ShopPanel:Awake(panel)
  self.panel = panel
  self.behaviour = panel:GetComponent("LuaBehaviour")
  Demo.log("ShopPanel.Awake on " .. panel.name)
end

function ShopPanel:Start()
  Demo.log("ShopPanel.Start")
  local button = self.panel:Find("Window/BuyButton")
  -- `make demo` asks for a picture of the panel as it first shows.
  local picture = os.getenv("VELMOR_DEMO_PICTURE")
  if picture and Engine.Screenshot(picture) then Demo.log("picture of the shop panel: " .. picture) end
  self.behaviour:AddClick(button, function(_, clicked)
    self.clicks = self.clicks + 1
    Demo.log("clicked " .. clicked.name)
    DemoSound.Click()
    self:OnClick()
  end, self)
  self:ListenToTheItems()
  -- A run that replays a recording (velmor-player --input) gets its input from there.
  if os.getenv("VELMOR_DEMO_REPLAY") then return end
  self:TryTheItems()
  -- A scripted click: a tap at the next input step, after the gestures above.
  Engine.Click(button)
end

-- The item strip: the second item can be long-pressed; the strip says when it first moves.
function ShopPanel:ListenToTheItems()
  local item = self.panel:Find("Window/Items/Content/Item2")
  local bridge = LuaEventTriggerListener.Get(item)
  bridge.onPress = function(o, down) if down then Demo.log("pressed " .. o.name) end end
  bridge.onLongPress = function(o) Demo.log("long press on " .. o.name) end
  local scrolled = false
  self.panel:Find("Window/Items"):GetComponent("ScrollView"):AddListener(function(x)
    if not scrolled then scrolled = true; Demo.log("item strip scrolled") end
  end)
end

-- A long press on the second item, then a drag of the strip to the left.
function ShopPanel:TryTheItems()
  local strip = self.panel:Find("Window/Items")
  Input.HoldObject(self.panel:Find("Window/Items/Content/Item2"), 0.5)
  local x, y = Input.ObjectCentre(strip)
  Input.Drag(x + 100, y, x - 100, y, 12)
end

function ShopPanel:Update()
  self.frames = self.frames + 1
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
