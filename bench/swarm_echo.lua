-- A bot with one request in flight, for bench_swarm_scale: connects, then sends a 15-byte echo
-- payload and waits for it to come back, again and again, until the swarm is stopped; each
-- pair is marked with Bot.Begin / Bot.End.
--   velmor-player swarm bench/swarm_echo.lua --bots N -- PORT
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = assert(tonumber(arg[1]), "the server's port expected")
local net = Velmor.LuaHelper.GetNetManager()

local function ask()
  local b = Velmor.ByteBuffer.New()
  b:WriteShort(1)              -- echo
  b:WriteString("velmor-echo") -- 2 + 11 bytes: a 15-byte payload with the id
  Bot.Begin("echo")
  net:SendMessage(b)
end

Network = {
  OnSocket = function(id)
    if id == 101 then ask()
    elseif id == 1 then Bot.End("echo") ask()
    elseif id == 102 or id == 103 then error("the connection was lost (" .. id .. ")") end
  end,
  Unload = function() end,
}
net:SendConnect()
