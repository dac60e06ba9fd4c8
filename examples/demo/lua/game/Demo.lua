-- The demo: opens the shop panel (which downloads the news over HTTP while it shows) and
-- loads an icon; once the panel is closed it logs in to the game server, packs the log files
-- and quits. The launcher passes the servers' addresses in VELMOR_DEMO_GAME_SERVER
-- ("host:port") and VELMOR_DEMO_WEB ("http://host:port/"); a step without its server is
-- skipped.
local ShopPanel = require "game.ShopPanel"
require "game.Net"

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

local function finish()
  local archive = LogWriter.CompressLog()
  log("log files packed into " .. archive)
  log("done")
  DemoSound.FadeOutAndQuit(0)
end

-- Starts downloading the news and returns the downloader, whose Progress runs from 0 to 1;
-- done(downloader) follows when the transfer has ended. Nil without a web server.
function Demo.DownloadNews(done)
  local web = os.getenv("VELMOR_DEMO_WEB")
  if not web then log("no web server given; skipping the download") return nil end
  local downloader = HttpDownloader.New()
  downloader:Download(web .. "news.txt", Velmor.LuaHelper.GetGameManager(), function(d)
    if d.error and d.error ~= "" then log("download failed: " .. d.error)
    else log("downloaded news.txt: " .. d.text:gsub("%s+$", "")) end
    done(d)
  end)
  return downloader
end

local function login(done)
  local server = os.getenv("VELMOR_DEMO_GAME_SERVER")
  if not server then log("no game server given; skipping the login") return done() end
  Network.LoginDemo(server, done)
end

-- Called by the shop panel when it has been destroyed.
function Demo.Finished(clicks)
  log("shop closed after " .. clicks .. " click(s)")
  login(finish)
end
