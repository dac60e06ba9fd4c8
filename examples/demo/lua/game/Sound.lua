-- The demo's sound: background music from the start, a click for each button press, and
-- a fade of the music before the demo quits.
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

-- Lets the music play on for half a second, fades it out over a second, then quits with `code`.
function DemoSound.FadeOutAndQuit(code)
  coroutine.start(function()
    coroutine.wait(0.5)
    Velmor.LuaHelper.GetSoundManager():FadeBackground(false)
    print("[demo] music fading out")
    coroutine.wait(1.2)
    Engine.Quit(code)
  end)
end
