#include "host/devtools/reload/LuaReload.h"

#include <lua.hpp>

namespace velmor::devtools {

namespace {
// (chunk, module, isEntry) -> true | false, message. Runs the chunk as require would and
// merges what it made into what was there.
constexpr const char* kMerge = R"(
local loaded, pairs, type, rawget, rawset, pcall = package.loaded, pairs, type, rawget, rawset, pcall
local getmetatable, setmetatable = getmetatable, setmetatable
-- Functions are replaced and new fields added; values the old table holds stay (the game's
-- state survives a reload).
local function merge(old, new)
  for k, v in pairs(new) do
    if type(v) == "function" or rawget(old, k) == nil then old[k] = v end
  end
  if getmetatable(old) == nil and getmetatable(new) ~= nil then setmetatable(old, getmetatable(new)) end
end
return function(chunk, module, isEntry)
  local before = {}
  for k, v in pairs(_G) do if type(v) == "table" and v ~= _G then before[k] = v end end
  local ok, result = pcall(chunk, module)
  for k, old in pairs(before) do
    local now = rawget(_G, k)
    if now ~= old and (not ok or type(now) == "table") then
      if ok then merge(old, now) end
      rawset(_G, k, old)
    end
  end
  if not ok then return false, tostring(result) end
  if not isEntry then
    local old = loaded[module]
    if type(old) == "table" and type(result) == "table" then
      if old ~= result then merge(old, result) end
    elseif result ~= nil then
      loaded[module] = result
    end
  end
  return true
end
)";

std::string ModuleName(std::string file) {
    file.resize(file.size() - 4); // ".lua"
    for (char& c : file)
        if (c == '/') c = '.';
    return file;
}
} // namespace

LuaReload::LuaReload(lua_State* L, std::vector<std::string> scriptFolders, std::string entryFile)
    : m_L(L), m_Folders(std::move(scriptFolders)), m_Entry(std::move(entryFile)) {
    if (luaL_loadbuffer(m_L, kMerge, std::char_traits<char>::length(kMerge), "=reload") == 0 && lua_pcall(m_L, 0, 1, 0) == 0)
        m_Merge = luaL_ref(m_L, LUA_REGISTRYINDEX);
    else lua_pop(m_L, 1);
}

LuaReload::~LuaReload() { luaL_unref(m_L, LUA_REGISTRYINDEX, m_Merge); }

bool LuaReload::ReloadFile(const std::string& path, const std::string& relative, std::string& failure) {
    const int base = lua_gettop(m_L);
    const bool entry = path == m_Entry;
    const std::string module = ModuleName(relative);
    if (!entry) {
        lua_getglobal(m_L, "package");
        lua_getfield(m_L, -1, "loaded");
        lua_getfield(m_L, -1, module.c_str());
        const bool loaded = !lua_isnil(m_L, -1);
        lua_settop(m_L, base);
        if (!loaded) return false;
    }
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_Merge);
    if (luaL_loadfile(m_L, path.c_str()) != 0) {
        failure = lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "cannot load " + path;
        lua_settop(m_L, base);
        return false;
    }
    lua_pushstring(m_L, module.c_str());
    lua_pushboolean(m_L, entry);
    if (lua_pcall(m_L, 3, 2, 0) != 0 || !lua_toboolean(m_L, -2)) {
        failure = lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "error while reloading " + path;
        lua_settop(m_L, base);
        return false;
    }
    lua_settop(m_L, base);
    return true;
}

ReloadReport LuaReload::Reload(const std::vector<std::string>& files) {
    ReloadReport report;
    for (const auto& path : files) {
        if (!path.ends_with(".lua")) continue;
        // Named after the first script folder that holds it, as require finds it.
        std::string relative;
        for (const auto& folder : m_Folders)
            if (path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/') {
                relative = path.substr(folder.size() + 1);
                break;
            }
        if (relative.size() < 5 && path != m_Entry) continue;
        if (relative.empty()) relative = path.substr(path.rfind('/') + 1);
        std::string failure;
        if (ReloadFile(path, relative, failure)) report.reloaded.push_back(relative);
        else if (!failure.empty()) report.failures.push_back(relative + " not reloaded: " + failure);
    }
    if (report.reloaded.empty()) return report;
    // Main.OnReload(files), when defined.
    const int base = lua_gettop(m_L);
    lua_getglobal(m_L, "Main");
    if (lua_istable(m_L, -1)) {
        lua_getfield(m_L, -1, "OnReload");
        if (lua_isfunction(m_L, -1)) {
            lua_createtable(m_L, int(report.reloaded.size()), 0);
            for (size_t i = 0; i < report.reloaded.size(); ++i) {
                lua_pushstring(m_L, report.reloaded[i].c_str());
                lua_rawseti(m_L, -2, int(i + 1));
            }
            if (lua_pcall(m_L, 1, 0, 0) != 0)
                report.failures.push_back(std::string("Main.OnReload failed: ") + (lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "?"));
        }
    }
    lua_settop(m_L, base);
    return report;
}

} // namespace velmor::devtools
