-- Value types of the scripts: Vector2, Vector3, Vector4, Color and Quaternion, plain tables
-- with named fields (x, y, z, w / r, g, b, a) and a shared metatable, so scripts pass a
-- vector or colour as one value. The host reads any table with those fields, or an array,
-- and pushes vectors it returns as these values (see ValueGlue.h).
local setmetatable, getmetatable, rawget, type, unpack, concat = setmetatable, getmetatable, rawget, type, unpack,
  table.concat
local sqrt, abs, format, min, max, acos, cos, sin, pi = math.sqrt, math.abs, string.format, math.min, math.max,
  math.acos, math.cos, math.sin, math.pi

local function clamp01(t) return t < 0 and 0 or (t > 1 and 1 or t) end

-- A value type over the named components `keys`; `defaults` fill components left out.
local function valueType(name, keys, defaults, textFormat)
  local n = #keys
  local T = { __name = name }
  local getters = {}
  local constants = {}

  local function new(...)
    local v, args = {}, { ... }
    for i = 1, n do
      local c = args[i]
      v[keys[i]] = c == nil and defaults[i] or c
    end
    return setmetatable(v, T)
  end
  T.New = function(...) return new(...) end

  -- Component-wise combination of two values, or of a value and a number.
  local function zip(a, b, op)
    local v = {}
    if type(a) == "number" then
      for i = 1, n do local k = keys[i]; v[k] = op(a, b[k]) end
    elseif type(b) == "number" then
      for i = 1, n do local k = keys[i]; v[k] = op(a[k], b) end
    else
      for i = 1, n do local k = keys[i]; v[k] = op(a[k], b[k]) end
    end
    return setmetatable(v, T)
  end
  T.__add = function(a, b) return zip(a, b, function(p, q) return p + q end) end
  T.__sub = function(a, b) return zip(a, b, function(p, q) return p - q end) end
  T.__mul = function(a, b) return zip(a, b, function(p, q) return p * q end) end
  T.__div = function(a, b) return zip(a, b, function(p, q) return p / q end) end
  T.__unm = function(a) return zip(a, -1, function(p, q) return p * q end) end
  T.__eq = function(a, b)
    for i = 1, n do
      local k = keys[i]
      if a[k] ~= b[k] then return false end
    end
    return true
  end
  T.__tostring = function(v)
    local parts = {}
    for i = 1, n do parts[i] = format(textFormat, v[keys[i]]) end
    return (name == "Color" and "RGBA(" or "(") .. concat(parts, ", ") .. ")"
  end

  function T.Get(v)
    local out = {}
    for i = 1, n do out[i] = v[keys[i]] end
    return unpack(out, 1, n)
  end
  function T.Set(v, ...)
    local args = { ... }
    for i = 1, n do if args[i] ~= nil then v[keys[i]] = args[i] end end
    return v
  end
  function T.Clone(v) return new(v:Get()) end
  function T.Dot(a, b)
    local s = 0
    for i = 1, n do local k = keys[i]; s = s + a[k] * b[k] end
    return s
  end
  function T.SqrMagnitude(v) return T.Dot(v, v) end
  function T.Magnitude(v) return sqrt(T.Dot(v, v)) end
  function T.Distance(a, b) return T.Magnitude(a - b) end
  -- A copy of length one (zero stays zero).
  function T.Normalize(v)
    local m = T.Magnitude(v)
    if m > 1e-5 then return v / m end
    return zip(v, 0, function(_, q) return q end)
  end
  function T.SetNormalize(v)
    local u = T.Normalize(v)
    for i = 1, n do local k = keys[i]; v[k] = u[k] end
    return v
  end
  function T.Lerp(a, b, t)
    t = clamp01(t)
    return zip(a, b, function(p, q) return p + (q - p) * t end)
  end
  function T.LerpUnclamped(a, b, t) return zip(a, b, function(p, q) return p + (q - p) * t end) end
  function T.Scale(a, b) return zip(a, b, function(p, q) return p * q end) end
  function T.Max(a, b) return zip(a, b, max) end
  function T.Min(a, b) return zip(a, b, min) end
  function T.Equals(a, b) return T.__eq(a, b) end

  getters.magnitude = T.Magnitude
  getters.sqrMagnitude = T.SqrMagnitude
  getters.normalized = T.Normalize
  -- Fields, then methods, then computed properties; v[1] .. v[n] read the components, so a
  -- value also reads as the array the host used to return.
  T.__index = function(v, k)
    local m = rawget(T, k)
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(v) end
    local key = keys[k]
    if key ~= nil then return rawget(v, key) end
    return nil
  end

  -- Class-level constants are made afresh at each read: values are mutable tables.
  setmetatable(T, {
    __call = function(_, ...) return new(...) end,
    __index = function(_, k)
      local c = constants[k]
      if c ~= nil then return new(unpack(c, 1, n)) end
      return nil
    end,
  })
  return T, constants
end

local Vector2, v2 = valueType("Vector2", { "x", "y" }, { 0, 0 }, "%.2f")
v2.zero, v2.one = { 0, 0 }, { 1, 1 }
v2.up, v2.down, v2.left, v2.right = { 0, 1 }, { 0, -1 }, { -1, 0 }, { 1, 0 }

local Vector3, v3 = valueType("Vector3", { "x", "y", "z" }, { 0, 0, 0 }, "%.2f")
v3.zero, v3.one = { 0, 0, 0 }, { 1, 1, 1 }
v3.up, v3.down, v3.left, v3.right = { 0, 1, 0 }, { 0, -1, 0 }, { -1, 0, 0 }, { 1, 0, 0 }
v3.forward, v3.back = { 0, 0, 1 }, { 0, 0, -1 }
function Vector3.Cross(a, b)
  return Vector3.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end

local Vector4, v4 = valueType("Vector4", { "x", "y", "z", "w" }, { 0, 0, 0, 0 }, "%.2f")
v4.zero, v4.one = { 0, 0, 0, 0 }, { 1, 1, 1, 1 }

local Color, c = valueType("Color", { "r", "g", "b", "a" }, { 0, 0, 0, 1 }, "%.3f")
c.white, c.black, c.clear = { 1, 1, 1, 1 }, { 0, 0, 0, 1 }, { 0, 0, 0, 0 }
c.red, c.green, c.blue = { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 }
c.yellow, c.cyan, c.magenta = { 1, 0.92156863, 0.015686275, 1 }, { 0, 1, 1, 1 }, { 1, 0, 1, 1 }
c.gray, c.grey = { 0.5, 0.5, 0.5, 1 }, { 0.5, 0.5, 0.5, 1 }

-- Rotations: x, y, z, w with w the real part.
local Quaternion, q = valueType("Quaternion", { "x", "y", "z", "w" }, { 0, 0, 0, 1 }, "%.5f")
q.identity = { 0, 0, 0, 1 }
local quaternionScale = Quaternion.__mul
Quaternion.__mul = function(a, b)
  if type(a) == "number" or type(b) == "number" then return quaternionScale(a, b) end
  if getmetatable(b) == Vector3 then -- the vector rotated
    local u = Vector3.New(a.x, a.y, a.z)
    local t = Vector3.Cross(u, b) * 2
    return b + t * a.w + Vector3.Cross(u, t)
  end
  return Quaternion.New(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
    a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
end
-- Degrees about z, then x, then y.
function Quaternion.Euler(x, y, z)
  if type(x) == "table" then x, y, z = x.x, x.y, x.z end
  local r = pi / 360
  local sx, cx, sy, cy, sz, cz = sin(x * r), cos(x * r), sin(y * r), cos(y * r), sin(z * r), cos(z * r)
  return Quaternion.New(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
    cy * cx * cz + sy * sx * sz)
end
function Quaternion.Inverse(v) return Quaternion.New(-v.x, -v.y, -v.z, v.w) / Quaternion.Dot(v, v) end
function Quaternion.Angle(a, b)
  local d = abs(Quaternion.Dot(a, b))
  return 2 * acos(min(d, 1)) * 180 / pi
end

_G.Vector2, _G.Vector3, _G.Vector4, _G.Color, _G.Quaternion = Vector2, Vector3, Vector4, Color, Quaternion
return Vector2, Vector3, Vector4, Color, Quaternion
