-- A swarm bot against the bundled game server: logs in three times, marking each
-- request-reply pair, then quits 0; the bot whose index is arg[2] fails after its logins.
--   velmor-player swarm --bots N login-bot.lua -- PORT [FAILING_INDEX]
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = tonumber(arg[1])
local function login()
  Bot.Begin("login")
  local b = Velmor.ByteBuffer.New()
  b:WriteShort(2)
  b:WriteString(Bot.Tag())
  Velmor.LuaHelper.GetNetManager():SendMessage(b)
end
local replies = 0
Network = {
  OnSocket = function(id, buffer)
    if id == 101 then login()
    elseif id == 2 then
      Bot.End("login")
      local status, uid, text = buffer:ReadInt(), buffer:ReadLong(), buffer:ReadString()
      if status ~= 0 or text ~= "welcome " .. Bot.Tag() then Engine.Quit(1) end
      replies = replies + 1
      if replies < 3 then login()
      elseif Bot.Index() == tonumber(arg[2] or -1) then error("bot " .. Bot.Index() .. " gives up")
      else Engine.Quit(0) end
    elseif id == 102 or id == 103 then Engine.Quit(1) end
  end,
  Unload = function() end,
}
Velmor.LuaHelper.GetNetManager():SendConnect()
