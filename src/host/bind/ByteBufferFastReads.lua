-- ByteBuffer reads through the FFI (see LuaByteBuffer.cpp).
local classTable, meta, readByte, readShort, readInt, readFloat, readDouble, readString = ...
local ok, ffi = pcall(require, "ffi")
if not ok then return end
local getmetatable, cast, new, string = getmetatable, ffi.cast, ffi.new, ffi.string
local function int32Reader(fn, slow)
  local f, out = cast("int (*)(void*, int32_t*)", fn), new("int32_t[1]")
  return function(self)
    if getmetatable(self) == meta and f(self, out) ~= 0 then return out[0] end
    return slow(self)
  end
end
local function valueReader(fn, ctype, slow)
  local f, out = cast("int (*)(void*, " .. ctype .. "*)", fn), new(ctype .. "[1]")
  return function(self)
    if getmetatable(self) == meta and f(self, out) ~= 0 then return out[0] end
    return slow(self)
  end
end
local c = classTable
c.ReadByte = int32Reader(readByte, c.ReadByte)
c.ReadShort = int32Reader(readShort, c.ReadShort)
c.ReadInt = int32Reader(readInt, c.ReadInt)
c.ReadFloat = valueReader(readFloat, "float", c.ReadFloat)
c.ReadDouble = valueReader(readDouble, "double", c.ReadDouble)
do
  local f = cast("int (*)(void*, const char**, size_t*)", readString)
  local data, size, slow = new("const char*[1]"), new("size_t[1]"), c.ReadString
  c.ReadString = function(self)
    if getmetatable(self) == meta and f(self, data, size) ~= 0 then
      local s = string(data[0], size[0]) -- not a tail call: the JIT cannot leave its root trace through one
      return s
    end
    return slow(self)
  end
end
