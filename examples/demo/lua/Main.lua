-- The demo game's entry file: the player runs it once the game has booted, then calls
-- Main.Start.
require "game.Demo"
require "game.Sound"

Main = {}

function Main.Start()
  print("[demo] Main.Start on " .. Engine.Platform() .. ", frame " .. Engine.FrameCount())
  DemoSound.Start()
  Demo.Start()
end
