-- The reference a script author would write without the host: LuaSocket, length-prefixed
-- frames cut and decoded in plain Lua. Asks velmor-game-server for a stream of N messages
-- (id 1001: Int i, String "hello"; then id 1002: Int count) and reads an int and a string
-- from each, as Network.OnSocket does in the host benchmark.
--   luajit  bench/lua_socket_reader.lua PORT N
--   lua5.1  bench/lua_socket_reader.lua PORT N
-- Prints one line: "lua-socket <interpreter>: N messages in S s: R msgs/s".
local socket = require("socket")

local port = assert(tonumber(arg[1]), "port expected")
local count = assert(tonumber(arg[2]), "message count expected")
local byte, sub, char = string.byte, string.sub, string.char

local function u16(s, i)
  local a, b = byte(s, i, i + 1)
  return a + b * 256
end

local function i32(s, i)
  local a, b, c, d = byte(s, i, i + 3)
  local v = a + b * 256 + c * 65536 + d * 16777216
  if v >= 2147483648 then v = v - 4294967296 end
  return v
end

local function le32(v)
  return char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256)
end

local tcp = assert(socket.tcp())
assert(tcp:connect("127.0.0.1", port))
tcp:setoption("tcp-nodelay", true)

local started = socket.gettime()
-- Stream request: length 6, id 6, Int count.
assert(tcp:send(char(6, 0, 6, 0) .. le32(count)))

local received, checksum = 0, 0
while true do
  local header = assert(tcp:receive(2))
  local payload = assert(tcp:receive(u16(header, 1)))
  local id = u16(payload, 1)
  if id == 1001 then
    local i = i32(payload, 3)
    local len = u16(payload, 7)
    local text = sub(payload, 9, 8 + len)
    checksum = checksum + i + #text
    received = received + 1
  elseif id == 1002 then
    break
  end
end
local elapsed = socket.gettime() - started
tcp:close()

assert(received == count, "expected " .. count .. " messages, got " .. received)
local interpreter = (type(jit) == "table" and jit.version) or _VERSION
print(string.format("lua-socket %s: %d messages in %.3f s: %.0f msgs/s (checksum %d)",
  interpreter, received, elapsed, received / elapsed, checksum))
