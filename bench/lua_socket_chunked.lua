-- The peer a good script author would write without the host: LuaSocket reading 64 KiB chunks
-- ("receive what is there", at most 64 KiB per call) and cutting length-prefixed frames out of
-- them in plain Lua. Asks velmor-game-server for a stream of N messages (id 1001: Int i,
-- String "hello", or a longer string filling FRAME bytes; then id 1002: Int count) and reads an
-- int and a string from each.
--   luajit bench/lua_socket_chunked.lua PORT N [FRAME]
-- Prints one line: "lua-socket-chunked <interpreter>: N messages in S s: R msgs/s (checksum C),
-- cpu T s" (T: the process's CPU time over the stream, os.clock).
local socket = require("socket")

local port = assert(tonumber(arg[1]), "port expected")
local count = assert(tonumber(arg[2]), "message count expected")
local frame = tonumber(arg[3]) or 15
local byte, sub, char = string.byte, string.sub, string.char

local function le32(v)
  return char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256)
end

local tcp = assert(socket.tcp())
assert(tcp:connect("127.0.0.1", port))
tcp:setoption("tcp-nodelay", true)
tcp:settimeout(nil)

local started, cpu = socket.gettime(), os.clock()
assert(tcp:send(char(8, 0, 6, 0) .. le32(count) .. char(frame % 256, math.floor(frame / 256))))

local received, checksum, done = 0, 0, false
local pending = ""
while not done do
  -- Whatever has arrived, up to 64 KiB: "receive(n)" returns a partial result on timeout.
  tcp:settimeout(0)
  local chunk, err, partial = tcp:receive(65536)
  chunk = chunk or partial
  if chunk == nil or #chunk == 0 then
    assert(err == "timeout", err)
    tcp:settimeout(nil)
    local one = assert(tcp:receive(1)) -- block until at least one byte is there
    chunk = one
  end
  local data = #pending > 0 and pending .. chunk or chunk
  local pos, n = 1, #data
  while n - pos + 1 > 2 do
    local a, b = byte(data, pos, pos + 1)
    local len = a + b * 256
    if n - pos - 1 < len then break end
    local p = pos + 2
    local i1, i2 = byte(data, p, p + 1)
    local id = i1 + i2 * 256
    if id == 1001 then
      local c1, c2, c3, c4, s1, s2 = byte(data, p + 2, p + 7)
      local i = c1 + c2 * 256 + c3 * 65536 + c4 * 16777216
      if i >= 2147483648 then i = i - 4294967296 end
      local text = sub(data, p + 8, p + 7 + s1 + s2 * 256)
      checksum = checksum + i + #text
      received = received + 1
    elseif id == 1002 then
      done = true
    end
    pos = p + len
  end
  pending = pos <= n and sub(data, pos) or ""
end
local elapsed, used = socket.gettime() - started, os.clock() - cpu
tcp:close()

assert(received == count, "expected " .. count .. " messages, got " .. received)
local interpreter = (type(jit) == "table" and jit.version) or _VERSION
print(string.format("lua-socket-chunked %s: %d messages in %.3f s: %.0f msgs/s (checksum %d), cpu %.6f s",
  interpreter, received, elapsed, received / elapsed, checksum, used))
