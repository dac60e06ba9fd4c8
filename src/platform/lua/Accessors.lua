-- Member lookup of classes (see RuntimeLibrary.cpp).
local rawget, rawset, error, tostring = rawget, rawset, error, tostring

local function instance(link)
  -- imethods mirrors the class table's own fields in a table without a metatable, so a
  -- plain index (the fastest lookup) finds methods and a miss costs no metamethod.
  local imethods, getters, setters = link.imethods, link.getters, link.setters
  local function index(self, key)
    local v = imethods[key]
    if v ~= nil then return v end
    local g = getters[key]
    if g ~= nil then return g(self) end
    local b = link.base
    while b ~= nil do
      v = b.imethods[key]
      if v ~= nil then imethods[key] = v return v end
      g = b.getters[key]
      if g ~= nil then getters[key] = g return g(self) end
      b = b.base
    end
    return nil
  end
  local function newindex(self, key, value)
    local s = setters[key]
    if s == nil then
      local b = link.base
      while b ~= nil and s == nil do
        s = b.setters[key]
        b = b.base
      end
      if s ~= nil then setters[key] = s end
    end
    if s ~= nil then return s(self, value) end
    local l = link
    while l ~= nil do
      if l.getters[key] ~= nil then
        error("attempt to write read-only property: " .. link.name .. "." .. tostring(key), 2)
      end
      l = l.base
    end
    error("field or property " .. tostring(key) .. " does not exist in " .. link.name, 2)
  end
  return index, newindex
end

local function static(link)
  local sgetters, imethods = link.sgetters, link.imethods
  local function index(t, key)
    local g = sgetters[key]
    if g ~= nil then return g() end
    local b = link.base
    if b ~= nil then return b.methods[key] end
    return nil
  end
  local function newindex(t, key, value)
    local l = link
    while l ~= nil do
      local s = l.ssetters[key]
      if s ~= nil then return s(value) end
      if l.sgetters[key] ~= nil then
        error("attempt to write read-only property: " .. link.name .. "." .. tostring(key), 2)
      end
      l = l.base
    end
    rawset(t, key, value)
    imethods[key] = value
  end
  return index, newindex
end

local function gettable(t, k) return t[k] end
local function settable(t, k, v) t[k] = v end

-- The metamethods of a class table whose members wait for its first use: store them
-- (populate restores the class table's own metamethods), then index or assign as then.
local getmetatable = getmetatable
local function deferred(populate)
  local function index(t, key)
    populate(t)
    return t[key]
  end
  local function newindex(t, key, value)
    populate(t)
    if rawget(t, key) ~= nil then
      rawset(t, key, value)
      return
    end
    return getmetatable(t).__newindex(t, key, value)
  end
  return index, newindex
end

return instance, static, gettable, settable, deferred
