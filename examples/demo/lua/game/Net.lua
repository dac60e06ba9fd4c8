-- The demo's network module. The host calls Network.Start (when a script calls
-- NetworkManager:OnInit), Network.OnSocket for every socket event, and Network.Unload
-- when the game shuts down.
local Protocal = { Connect = 101, Exception = 102, Disconnect = 103 }
local Msg = { Login = 2, Close = 4 }

Network = {}

local onDone

local function send(id, fill)
  local buffer = Velmor.ByteBuffer.New()
  buffer:WriteShort(id)
  if fill then fill(buffer) end
  Velmor.LuaHelper.GetNetManager():SendMessage(buffer)
end

function Network.Start()
  Demo.log("Network.Start")
end

function Network.Unload()
  Demo.log("Network.Unload")
end

function Network.OnSocket(id, buffer)
  if id == Protocal.Connect then
    Demo.log("connected; logging in")
    send(Msg.Login, function(b) b:WriteString("demo-bot") end)
  elseif id == Msg.Login then
    local status, uid, text = buffer:ReadInt(), buffer:ReadLong(), buffer:ReadString()
    local f, d = buffer:ReadFloat(), buffer:ReadDouble()
    Demo.log(string.format("login reply: status %d, user %s, \"%s\", %.2f, %.2f", status, tostring(uid), text, f, d))
    send(Msg.Close)
  elseif id == Protocal.Disconnect or id == Protocal.Exception then
    Demo.log("connection " .. (id == Protocal.Disconnect and "closed" or "failed"))
    local done = onDone
    onDone = nil
    if done then done() end
  end
end

-- Connects to the game server at "host:port", logs in, prints the reply, then calls done.
function Network.LoginDemo(address, done)
  local host, port = address:match("^(.*):(%d+)$")
  onDone = done
  Velmor.AppConst.SocketAddress = host
  Velmor.AppConst.SocketPort = tonumber(port)
  local net = Velmor.LuaHelper.GetNetManager()
  net:OnInit()
  net:SendConnect()
end

return Network
