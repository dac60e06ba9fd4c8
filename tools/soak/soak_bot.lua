-- A bot for the soak test: logs in, then for as long as the run lasts asks the server for
-- bursts of pushes, echoes, resets and closes (the server's misbehaving answers), and
-- reconnects after each disconnect, until arg[2] seconds of wall time have passed.
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = tonumber(arg[1])
local deadline = os.time() + tonumber(arg[2])
local net = Velmor.LuaHelper.GetNetManager()
local round = 0

local function send(id, fill)
  local b = Velmor.ByteBuffer.New()
  b:WriteShort(id)
  if fill then fill(b) end
  net:SendMessage(b)
end

local function next_request()
  round = round + 1
  local kind = round % 10
  if kind == 0 then send(13) -- reset: the server aborts the connection
  elseif kind == 5 then send(4) -- close: a graceful end from the server
  elseif kind == 7 then send(12) -- half a frame, then the connection closes
  elseif kind % 2 == 1 then
    Bot.Begin("push")
    send(3, function(b) b:WriteInt(200) b:WriteShort(4242) end)
  else
    Bot.Begin("echo")
    send(1, function(b) b:WriteString(string.rep("x", 1000)) end)
  end
end

local pushes = 0
Network = {
  OnSocket = function(id, buffer)
    if os.time() >= deadline then return Engine.Quit(0) end
    if id == 101 then next_request()
    elseif id == 102 or id == 103 then net:SendConnect() -- the server went away: come back
    elseif id == 1 then Bot.End("echo") next_request()
    elseif id == 4242 then
      pushes = pushes + 1
      if pushes % 200 == 0 then Bot.End("push") next_request() end
    end
  end,
  Unload = function() end,
}
net:SendConnect()
