/*
 * Asks LuaJIT's jit.util, through a small Lua function, which source lines the instructions of a
 * function and its nested functions belong to. The Lua side returns one {first line, last line,
 * lines} table per function, and the index overload copies these into FunctionLines. The text
 * overload compiles first, then hands the new function to it. The listed code itself is not run.
 */
#include "platform/lua/CodeLines.h"

#include <cstring>

namespace velmor::platform::lua {

namespace {
// Slot 0 of the bytecode is the function header, so pc starts at 1. Nested prototypes sit among
// the constants at negative indices, hence funck(f, -i).
constexpr const char* kLister = R"lua(
local ok, util = pcall(require, "jit.util")
if not ok then return nil end
return function(root)
  local out = {}
  local function walk(f)
    local info = util.funcinfo(f)
    local lines = {}
    for pc = 1, info.bytecodes - 1 do lines[#lines + 1] = util.funcinfo(f, pc).currentline end
    out[#out + 1] = { info.linedefined, info.lastlinedefined, lines }
    for i = 1, info.gcconsts do
      local k = util.funck(f, -i)
      if type(k) == "proto" then walk(k) end
    end
  end
  walk(root)
  return out
end
)lua";

// Pushes the lister (made once per state, kept in the registry).
bool PushLister(lua_State* L) {
    static const char key = 0;
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    // Whichever test fails, exactly one value is left on the stack (an error message, or the nil
    // returned without jit.util), so one pop balances it.
    if (luaL_loadstring(L, kLister) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

int IntAt(lua_State* L, int table, int i) {
    lua_rawgeti(L, table, i);
    const int v = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
}
} // namespace

std::vector<FunctionLines> ListCodeLines(lua_State* L, int index) {
    std::vector<FunctionLines> out;
    const int top = lua_gettop(L);
    // Made absolute before PushLister moves the top: with 5 values, -1 becomes 5.
    if (index < 0) index = top + index + 1;
    if (!PushLister(L)) return out;
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1)) {
        const int list = lua_gettop(L);
        for (int i = 1, n = int(lua_objlen(L, list)); i <= n; ++i) {
            lua_rawgeti(L, list, i);
            const int fn = lua_gettop(L);
            FunctionLines f{IntAt(L, fn, 1), IntAt(L, fn, 2), {}};
            lua_rawgeti(L, fn, 3);
            for (int k = 1, m = int(lua_objlen(L, -1)); k <= m; ++k) f.lines.push_back(IntAt(L, lua_gettop(L), k));
            out.push_back(std::move(f));
            lua_settop(L, list);
        }
    }
    lua_settop(L, top);
    return out;
}

std::vector<FunctionLines> ListCodeLines(lua_State* L, const std::string& text, const std::string& chunkName) {
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != 0) {
        lua_pop(L, 1);
        return {};
    }
    auto out = ListCodeLines(L, -1);
    lua_pop(L, 1);
    return out;
}

bool IsRuntimeChunkName(const char* chunkName) {
    // A null name or one without '@' counts as the runtime's: "=accessors" gives true,
    // "@net/Network.lua" false.
    return !chunkName || chunkName[0] != '@' || std::strcmp(chunkName, "@RuntimeBase.lua") == 0;
}

} // namespace velmor::platform::lua
