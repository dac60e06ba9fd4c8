#include "platform/lua/Namespaces.h"

namespace velmor::platform::lua {

namespace {
template <class Fn>
void ForEachPart(std::string_view path, Fn&& fn) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) dot = path.size();
        if (!fn(path.substr(start, dot - start), dot == path.size())) return;
        start = dot + 1;
    }
}
} // namespace

void PushNamespace(lua_State* L, std::string_view ns) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (ns.empty()) return;
    ForEachPart(ns, [L](std::string_view part, bool) {
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        return true;
    });
}

void PushDotted(lua_State* L, std::string_view name, int lookupRef) {
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        if (!lua_istable(L, -1)) {
            if (!lua_isnil(L, -1)) break; // a userdata or such: needs ordinary indexing
            return;                       // nil stays as the result
        }
        size_t dot = name.find('.', start);
        bool last = dot == std::string_view::npos;
        std::string_view part = name.substr(start, last ? std::string_view::npos : dot - start);
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (lua_isnil(L, -1) && lua_getmetatable(L, -2)) {
            lua_pop(L, 1);
            break; // an __index may supply it
        }
        lua_remove(L, -2);
        if (last) return;
        start = dot + 1;
    }
    lua_settop(L, top);
    lua_rawgeti(L, LUA_REGISTRYINDEX, lookupRef);
    lua_pushlstring(L, name.data(), name.size());
    if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

int DottedLookup(lua_State* L) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    std::string_view name(s, n);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    ForEachPart(name, [L](std::string_view part, bool last) {
        int t = lua_type(L, -1);
        if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return false;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        return !last;
    });
    return 1;
}

} // namespace velmor::platform::lua
