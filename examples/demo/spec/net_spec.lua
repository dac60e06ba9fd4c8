-- Tests of the demo's network module on the real host: `velmor-player test` runs them with
-- the demo's scripts on the search path (see the demo's README).
require "game.Demo"

describe("Network", function()
  local lines
  local print0 = print
  before_each(function()
    lines = {}
    _G.print = function(text) lines[#lines + 1] = text end
  end)
  after_each(function() _G.print = print0 end)

  it("reports a failed connection and calls done", function()
    local done = false
    -- Port 1 on loopback refuses at once: the socket client queues event 102.
    Network.LoginDemo("127.0.0.1:1", function() done = true end)
    assert.is_true(Test.Until(function() return done end, 10))
    assert.are.same("[demo] connection failed", lines[#lines])
  end)

  it("ignores messages it does not know", function()
    local buffer = Velmor.ByteBuffer.New()
    buffer:WriteShort(7)
    Network.OnSocket(999, buffer)
    assert.are.same({}, lines)
  end)
end)
