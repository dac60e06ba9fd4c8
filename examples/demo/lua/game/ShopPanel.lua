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
  -- A scripted click: delivered as an input event of the next frame.
  Engine.Click(button)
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
