-- Tests of the demo's entry points on the real host.
require "game.Demo"

describe("Demo", function()
  it("logs with its prefix", function()
    local said
    local print0 = print
    _G.print = function(text) said = text end
    Demo.log("hello")
    _G.print = print0
    assert.are.equal("[demo] hello", said)
  end)

  it("runs on the engine's frames", function()
    local before = Engine.FrameCount()
    Test.Frames(3)
    assert.are.equal(before + 3, Engine.FrameCount())
    assert.are.equal("LinuxPlayer", Engine.Platform())
  end)
end)
