-- The demo's sound: background music from the start, and a click for each button press.
-- Both clips are built-in resources (resources/sounds/), loaded by path. Run the player
-- with --audio-out FILE.wav to hear them.
DemoSound = {}

function DemoSound.Start()
  local sound = Velmor.LuaHelper.GetSoundManager()
  sound:PlayBacksound("sounds/music", true)
  print("[demo] music: " .. tostring(sound:LoadAudioClip("sounds/music")))
end

function DemoSound.Click()
  local sound = Velmor.LuaHelper.GetSoundManager()
  if sound:Play(sound:LoadAudioClip("sounds/click")) then print("[demo] click sound") end
end
