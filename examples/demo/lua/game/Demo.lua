-- The demo: opens the shop panel, loads an icon, clicks the panel's button and quits once
-- the panel is closed.
local ShopPanel = require "game.ShopPanel"

Demo = {}

local function log(text) print("[demo] " .. text) end
Demo.log = log

function Demo.Start()
  local canvas = Engine.CreateObject("Canvas")
  local panels = Velmor.LuaHelper.GetPanelManager()
  panels:CreatePanel("Shop", canvas, ShopPanel, function(panel)
    log("panel built: " .. panel.name .. " under " .. panel.parent.name)
  end)

  local resources = Velmor.LuaHelper.GetResManager()
  resources:LoadSprite("icons", "coin", function(sprite)
    log("asset request served: " .. tostring(sprite))
  end)
end

-- Called by the shop panel when it has been destroyed.
function Demo.Finished(clicks)
  log("shop closed after " .. clicks .. " click(s); quitting")
  Engine.Quit(0)
end
