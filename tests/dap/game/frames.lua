-- Runs frames until frame 300; Network.Unload marks a clean end.
local frames = 0
local function beat()
  frames = frames + 1
  if frames == 300 then
    io.open("finished", "w"):close()
    Engine.Quit(0)
  end
end
UpdateBeat:Add(beat)
Network = { Unload = function() io.open("unloaded", "w"):close() end }
