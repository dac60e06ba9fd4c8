/*
 * Resolves dotted paths below the Lua globals, either creating the tables on the way
 * (PushNamespace) or only reading (PushDotted). Reads take their key strings from DottedNameCache,
 * which holds them as registry references, and walk plain tables raw. When a metamethod might
 * matter, PushDotted starts over by calling DottedLookup in protected mode.
 */
#include "platform/lua/Namespaces.h"

namespace velmor::platform::lua {

namespace {
// Calls fn(part, isLast) until it returns false. "a.b" gives "a", then "b" as last; an empty path
// still gives one empty part, so a parsed name has at least one.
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
        // Anything but a table in this slot, not just nil, is replaced by a new table.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            // The stack is parent, new table, key, new table: -4 is the parent, and one copy stays
            // on top for the next step.
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        return true;
    });
}

std::string DottedName::Joined() const {
    std::string out(m_Head);
    if (m_Split) out.append(1, '.').append(m_Tail);
    return out;
}

std::vector<std::string_view> DottedName::Parts() const {
    std::vector<std::string_view> parts;
    auto add = [&](std::string_view part, bool) {
        parts.push_back(part);
        return true;
    };
    ForEachPart(m_Head, add);
    if (m_Split) ForEachPart(m_Tail, add);
    return parts;
}

// Must give the same result for a split name as for its joined text, because the map's keys are
// joined strings but are looked up by either form.
size_t DottedName::Hash() const {
    size_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    };
    mix(m_Head);
    if (m_Split) {
        mix(".");
        mix(m_Tail);
    }
    return h;
}

const std::vector<int>& DottedNameCache::Find(lua_State* L, const DottedName& name) {
    auto it = m_Parts.find(name);
    if (it == m_Parts.end()) {
        // Emptying happens before the new references are made, so they survive it. A vector
        // returned earlier is gone after this.
        if (m_Parts.size() >= 512) Clear(L);
        std::vector<int> refs;
        for (std::string_view part : name.Parts()) {
            lua_pushlstring(L, part.data(), part.size());
            refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        }
        it = m_Parts.emplace(name.Joined(), std::move(refs)).first;
    }
    // Map elements keep their address when the table rehashes, so this pointer holds until Clear
    // resets it.
    m_Last = &*it;
    return it->second;
}

void DottedNameCache::Clear(lua_State* L) {
    for (auto& [name, refs] : m_Parts)
        for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    m_Parts.clear();
    m_Last = nullptr;
}

int PushDotted(lua_State* L, DottedNameCache& names, const DottedName& name, int lookupRef) {
    const std::vector<int>& parts = names.Parts(L, name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, parts[0]);
    lua_rawget(L, LUA_GLOBALSINDEX);
    int type = lua_type(L, -1);
    int pushed = 1; // values above the caller's top
    // A missing global may still come from an __index on the globals table; the nil and the
    // metatable then make two values to pop.
    if (type == LUA_TNIL && lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        pushed = 2;
    } else {
        for (size_t i = 1;; ++i) {
            if (i == parts.size() || type == LUA_TNIL) return type; // the value, or nil for a missing step
            if (type != LUA_TTABLE) break;                          // a userdata or such: ordinary indexing
            lua_rawgeti(L, LUA_REGISTRYINDEX, parts[i]);
            lua_rawget(L, -2);
            type = lua_type(L, -1);
            if (type == LUA_TNIL && lua_getmetatable(L, -2)) { // an __index may supply it
                pushed = 3;
                break;
            }
            // The child takes its parent's slot, so a single value remains however deep the path
            // goes.
            lua_replace(L, -2);
        }
    }
    lua_pop(L, pushed);
    if (!lua_checkstack(L, int(parts.size()) + 1)) {
        lua_pushnil(L);
        return LUA_TNIL;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, lookupRef);
    for (int ref : parts) lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, int(parts.size()), 1, 0) != 0) {
        // Swaps the error message for nil, keeping the result at one value.
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return lua_type(L, -1);
}

int DottedLookup(lua_State* L) {
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) luaL_checkstring(L, i);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (int i = 1; i <= n; ++i) {
        int t = lua_type(L, -1);
        // Checked before each step but not after the last, so the final value may have any type. A
        // string in mid-path gives nil, although Lua itself could index it.
        if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushvalue(L, i);
        lua_gettable(L, -2);
        lua_remove(L, -2);
    }
    return 1;
}

} // namespace velmor::platform::lua
