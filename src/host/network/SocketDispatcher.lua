-- Delivers a batch of socket events to Network.OnSocket (see SocketDispatcher.cpp).
local pushSingle, warnMissing, toBuffer, toByteArray, netLink, releaseAddress = ...
local okFfi, ffi = pcall(require, "ffi")
if not okFfi or not ffi.abi("le") then return end
local bit = require("bit")
local bor, lshift = bit.bor, bit.lshift
local new, cast, fstring = ffi.new, ffi.cast, ffi.string
local type, error, format, rawget, getmetatable, pcall, select = type, error, string.format, rawget, getmetatable, pcall, select
local G = _G

ffi.cdef[[
struct velmor_socket_entry { const uint8_t* bytes; int32_t count; int32_t code; int32_t size; int32_t unused; };
]]
local Entries = ffi.typeof("const struct velmor_socket_entry*")
local releaseRun = ffi.cast("void (*)(void*, int32_t)", releaseAddress)
local Progress = ffi.typeof("int32_t*")
local Batch = ffi.typeof("void*")
local f32 = new("union { int32_t i; float f; }")
local f64 = new("union { uint8_t b[8]; double d; }")
local byte, sub, setmetatable = string.byte, string.sub, setmetatable

-- A view is a table over the frame's run, kept as one Lua string: [1] the run, [2] the offset
-- of the body in it, [3] the read position, [4] the body size, [5] true once closed. A view
-- the script does not keep costs no allocation at all (the compiler sinks it).
local View = {}
-- A view's fields are all variables: a constant among them makes the constructor a table
-- template, and a template saved as bytecode keeps no array slot after its last constant, so
-- [4] would go to the hash part, and the compiler could no longer sink the view (every
-- message would allocate one).
local start = 0

-- Errors are raised at the script's call: level 3 is the caller of the method calling these
-- (4 when called through readCount).
local function unreadable(self, op, n, level)
  level = level or 3
  if self[5] then error("ByteBuffer." .. op .. ": the buffer has no reader (it was closed)", level) end
  error(format("ByteBuffer.%s: end of data (needs %d bytes, %d left)", op, n, self[4] - self[3]), level)
end
local function noWriterText(self, op)
  return format("ByteBuffer.%s: the buffer has no writer (%s)", op, self[5] and "it was closed" or "it is in read mode")
end
local function noWriter(self, op) error(noWriterText(self, op), 3) end

-- The int32 count in front of Bytes/Buffer; returns the string offset and length of the bytes.
local function readCount(self, op)
  local p = self[3]
  if self[4] - p < 4 or self[5] then unreadable(self, op, 4, 4) end
  local at = self[2] + p
  local a, b, c, d = byte(self[1], at + 1, at + 4)
  local n = bor(a, lshift(b, 8), lshift(c, 16), lshift(d, 24))
  if n < 0 then error(format("ByteBuffer.%s: negative byte count %d", op, n), 3) end
  p = p + 4
  local left = self[4] - p
  if n > left then n = left end
  self[3] = p + n
  return self[2] + p, n
end

local M = {}
function M.ReadByte(self)
  local p = self[3]
  if self[4] - p < 1 or self[5] then unreadable(self, "ReadByte", 1) end
  self[3] = p + 1
  return byte(self[1], self[2] + p + 1)
end
function M.ReadShort(self)
  local p = self[3]
  if self[4] - p < 2 or self[5] then unreadable(self, "ReadShort", 2) end
  self[3] = p + 2
  local at = self[2] + p
  local a, b = byte(self[1], at + 1, at + 2)
  return bor(a, lshift(b, 8))
end
function M.ReadInt(self)
  local p = self[3]
  if self[4] - p < 4 or self[5] then unreadable(self, "ReadInt", 4) end
  self[3] = p + 4
  local at = self[2] + p
  local a, b, c, d = byte(self[1], at + 1, at + 4)
  return bor(a, lshift(b, 8), lshift(c, 16), lshift(d, 24))
end
function M.ReadLong(self)
  local p = self[3]
  if self[4] - p < 8 or self[5] then unreadable(self, "ReadLong", 8) end
  self[3] = p + 8
  local at = self[2] + p
  local a, b, c, d, e, f, g, h = byte(self[1], at + 1, at + 8)
  local lo = bor(a, lshift(b, 8), lshift(c, 16), lshift(d, 24))
  local hi = bor(e, lshift(f, 8), lshift(g, 16), lshift(h, 24))
  if lo < 0 then lo = lo + 4294967296 end
  local v = hi * 4294967296 + lo -- exact below 2^53, so for every plain value
  if v > -1e14 and v < 1e14 then return v end
  return cast("int64_t", hi) * 4294967296LL + lo -- as the host boxes larger values
end
function M.ReadFloat(self)
  local p = self[3]
  if self[4] - p < 4 or self[5] then unreadable(self, "ReadFloat", 4) end
  self[3] = p + 4
  local at = self[2] + p
  local a, b, c, d = byte(self[1], at + 1, at + 4)
  f32.i = bor(lshift(a, 24), lshift(b, 16), lshift(c, 8), d)
  return f32.f
end
function M.ReadDouble(self)
  local p = self[3]
  if self[4] - p < 8 or self[5] then unreadable(self, "ReadDouble", 8) end
  self[3] = p + 8
  local at = self[2] + p
  local bytes = f64.b
  bytes[7], bytes[6], bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0] = byte(self[1], at + 1, at + 8)
  return f64.d
end
function M.ReadString(self)
  local p = self[3]
  if self[4] - p < 2 or self[5] then unreadable(self, "ReadString", 2) end
  local at = self[2] + p
  local a, b = byte(self[1], at + 1, at + 2)
  local n = bor(a, lshift(b, 8))
  p = p + 2
  local left = self[4] - p
  if n > left then n = left end
  self[3] = p + n
  local s = sub(self[1], at + 3, at + 2 + n) -- not a tail call: the JIT cannot leave its root trace through one
  return s
end
function M.ReadBytes(self)
  local at, n = readCount(self, "ReadBytes")
  return toByteArray(sub(self[1], at + 1, at + n))
end
function M.ReadBuffer(self)
  local at, n = readCount(self, "ReadBuffer")
  local s = sub(self[1], at + 1, at + n)
  return s
end
function M.Close(self) self[3], self[4], self[5] = 0, 0, true end
for _, op in ipairs({"WriteByte", "WriteInt", "WriteShort", "WriteLong", "WriteFloat", "WriteDouble",
                     "WriteString", "WriteBuffer", "ToBytes", "Flush"}) do
  M[op] = function(self) noWriter(self, op) end
end
function M.WriteBytes(self, bytes)
  if bytes == nil then error("ByteBuffer.WriteBytes: no byte array", 2) end
  noWriter(self, "WriteBytes")
end
View.__index = M
View.__tostring = function() return "Velmor.ByteBuffer" end
local function isView(v) return getmetatable(v) == View end
local function rest(v) return sub(v[1], v[2] + v[3] + 1, v[2] + v[4]) end

-- Views handed back to the host travel as read-mode buffers at their position; one fed back
-- through AddEvent is given to the scripts again as itself.
local pending = {}
local function toHost(v)
  local buffer = toBuffer(v[5] == true, rest(v))
  pending[buffer] = v
  return buffer
end
-- A method replaced in the class table and in the instances' lookup table.
local function replace(name, make)
  local methods = netLink.methods
  local old = rawget(methods, name)
  if old == nil then return end
  local new = make(old)
  rawset(methods, name, new)
  netLink.imethods[name] = new
end
if netLink then
  replace("AddEvent", function(addEvent)
    return function(...)
      local n, a, b, c = select("#", ...), ...
      if isView(b) then b = toHost(b) elseif isView(c) then c = toHost(c) end
      if n == 2 then return addEvent(a, b) end
      if n == 3 then return addEvent(a, b, c) end
      return addEvent(a, b, c, select(4, ...))
    end
  end)
  replace("SendMessage", function(sendMessage)
    return function(self, buffer, ...)
      if isView(buffer) then error(noWriterText(buffer, "ToBytes"), 2) end
      return sendMessage(self, buffer, ...)
    end
  end)
end

-- Network.OnSocket as a call by name finds it: plain tables read directly, anything else
-- (metatables, a non-table) through protected ordinary indexing.
local function indexed() return G.Network.OnSocket end
local function lookup()
  local net = rawget(G, "Network")
  if type(net) == "table" then
    local f = rawget(net, "OnSocket")
    if f ~= nil or getmetatable(net) == nil then return f end
  elseif net == nil and getmetatable(G) == nil then
    return nil
  end
  local ok, f = pcall(indexed)
  if ok then return f end
end

-- The light userdata are made pointers here, once per batch: the compiler cannot pass a light
-- userdata to a C function, and a loop calling releaseRun with one would run interpreted.
return function(entries, n, progress, rest, batch)
  entries, progress, batch = cast(Entries, entries), cast(Progress, progress), cast(Batch, batch)
  local done = 0
  for e = 0, n - 1 do
    local entry = entries[e]
    local p = entry.bytes
    if p ~= nil then
      local run, off = fstring(p, entry.size), 0 -- one string per run; the views share it
      for _ = 1, entry.count do
        local a, b, c, d = byte(run, off + 1, off + 4)
        local size = bor(a, lshift(b, 8)) - 2
        local view = setmetatable({run, off + 4, start, size}, View)
        off = off + 4 + size
        done = done + 1
        progress[0] = done
        local f = lookup()
        if type(f) == "function" then f(bor(c, lshift(d, 8)), view) else warnMissing() end
      end
      releaseRun(batch, e) -- its bytes no longer count against the receive bound
    else
      done = done + 1
      progress[0] = done
      local buffer = pushSingle(rest, e)
      local own = pending[buffer]
      if own ~= nil then
        pending[buffer] = nil
        buffer = own
      end
      local f = lookup()
      if type(f) == "function" then f(entry.code, buffer) else warnMissing() end
    end
  end
end
