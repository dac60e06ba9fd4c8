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

const std::vector<int>& DottedNameCache::Parts(lua_State* L, std::string_view name) {
    auto it = m_Parts.find(name);
    if (it != m_Parts.end()) return it->second;
    if (m_Parts.size() >= 512) Clear(L);
    std::vector<int> refs;
    ForEachPart(name, [&](std::string_view part, bool) {
        lua_pushlstring(L, part.data(), part.size());
        refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        return true;
    });
    return m_Parts.emplace(std::string(name), std::move(refs)).first->second;
}

void DottedNameCache::Clear(lua_State* L) {
    for (auto& [name, refs] : m_Parts)
        for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    m_Parts.clear();
}

void PushDotted(lua_State* L, DottedNameCache& names, std::string_view name, int lookupRef) {
    int top = lua_gettop(L);
    const std::vector<int>& parts = names.Parts(L, name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, parts[0]);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isnil(L, -1) || !lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        for (size_t i = 1;; ++i) {
            if (i == parts.size()) return; // the value, or nil
            int type = lua_type(L, -1);
            if (type == LUA_TNIL) return;  // a missing step: nil
            if (type != LUA_TTABLE) break; // a userdata or such: ordinary indexing
            lua_rawgeti(L, LUA_REGISTRYINDEX, parts[i]);
            lua_rawget(L, -2);
            if (lua_isnil(L, -1) && lua_getmetatable(L, -2)) break; // an __index may supply it
            lua_replace(L, -2);
        }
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
