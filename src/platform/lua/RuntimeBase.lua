-- RuntimeBase.lua: events, beats and script routines of the binding runtime.
local setmetatable, xpcall, tostring, ipairs = setmetatable, xpcall, tostring, ipairs
local traceback = debug.traceback

local Event = {}
Event.__index = Event

local function copy(list, skip)
  local out, n = {}, 0
  for i = 1, #list do
    if i ~= skip then n = n + 1; out[n] = list[i] end
  end
  return out
end

function Event:Add(func, obj)
  if func == nil then error("event " .. tostring(self.name) .. ": listener is nil", 2) end
  local handle = { func = func, obj = obj }
  local list = copy(self.list)
  list[#list + 1] = handle
  self.list = list
  return handle
end

local function removeAt(self, i)
  local list = self.list
  list[i].removed = true
  self.list = copy(list, i)
end

function Event:Remove(func, obj)
  local list = self.list
  for i = 1, #list do
    local h = list[i]
    if h.func == func and h.obj == obj then removeAt(self, i) return true end
  end
  return false
end

function Event:RemoveHandle(handle)
  local list = self.list
  for i = 1, #list do
    if list[i] == handle then removeAt(self, i) return true end
  end
  return false
end

function Event:Clear()
  for _, h in ipairs(self.list) do h.removed = true end
  self.list = {}
end

function Event:Count() return #self.list end

local function report(err) return traceback(tostring(err), 2) end

function Event:__call(...)
  local list = self.list
  if self.safe then
    for i = 1, #list do
      local h = list[i]
      if not h.removed then
        local ok, err
        if h.obj ~= nil then ok, err = xpcall(h.func, report, h.obj, ...)
        else ok, err = xpcall(h.func, report, ...) end
        if not ok then LuaLogger.LogError(err) end
      end
    end
  else
    for i = 1, #list do
      local h = list[i]
      if not h.removed then
        local obj = h.obj
        if obj ~= nil then h.func(obj, ...) else h.func(...) end
      end
    end
  end
end

function event(name, safe)
  return setmetatable({ name = name, safe = safe and true or false, list = {} }, Event)
end

UpdateBeat = UpdateBeat or event("Update", true)
LateUpdateBeat = LateUpdateBeat or event("LateUpdate", true)
FixedUpdateBeat = FixedUpdateBeat or event("FixedUpdate", true)

-- Script routines: Lua coroutines whose waits are engine routines on the host component.
local create, resume, yield, running, status = coroutine.create, coroutine.resume, coroutine.yield,
  coroutine.running, coroutine.status
local waiting = setmetatable({}, { __mode = "k" }) -- coroutine -> id of the wait it is in
local nextId = 0

local function step(co, ...)
  local ok, err = resume(co, ...)
  if not ok then LuaLogger.LogError(traceback(co, tostring(err))) end
end

-- Called by the engine routine when a wait is over.
function LuaRuntime.ResumeRoutine(co, id)
  if waiting[co] ~= id or status(co) ~= "suspended" then return end
  waiting[co] = nil
  step(co)
end

local function suspend(kind, amount)
  local co = running()
  if co == nil then error("coroutine." .. kind .. " outside a coroutine", 3) end
  local schedule = LuaRuntime.ScheduleRoutine
  if schedule == nil then error("coroutine." .. kind .. ": no routine host is registered", 3) end
  nextId = nextId + 1
  waiting[co] = nextId
  schedule(co, nextId, kind, amount)
  return yield()
end

function coroutine.start(f, ...)
  local co = create(f)
  step(co, ...)
  return co
end

function coroutine.wait(seconds) return suspend("wait", seconds or 0) end
function coroutine.step(frames) return suspend("step", frames or 1) end
function coroutine.stop(co) waiting[co] = nil end
