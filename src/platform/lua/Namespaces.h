#pragma once
// The nested tables classes are registered into ("Velmor", "WrapScroll", "A.B").
#include <lua.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::platform::lua {

// Pushes the table at the dotted path `ns` below the globals, creating missing tables; the
// empty path is the globals table. Raw access only, so class tables serve as namespaces of
// nested types.
void PushNamespace(lua_State* L, std::string_view ns);

// The parts of dotted names as Lua strings held in the registry, so a name looked up again
// costs no string interning. Bounded: it starts over past a few hundred names.
class DottedNameCache {
public:
    // Registry references of the parts of `name` ("a.b" -> "a", "b").
    const std::vector<int>& Parts(lua_State* L, std::string_view name);
    void Clear(lua_State* L);

private:
    struct Hash {
        using is_transparent = void;
        // FNV-1a: names are short, and this is on every call by name.
        size_t operator()(std::string_view s) const {
            size_t h = 14695981039346656037ull;
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            return h;
        }
    };
    std::unordered_map<std::string, std::vector<int>, Hash, std::equal_to<>> m_Parts;
};

// Pushes the value at the dotted path `name` below the globals, or nil when a step is
// missing or not indexable. Plain tables are read raw; when a step needs a metamethod the
// lookup is redone with ordinary indexing in protected mode (an error there gives nil).
// `lookupRef` is the registry reference of DottedLookup.
void PushDotted(lua_State* L, DottedNameCache& names, std::string_view name, int lookupRef);

// Lua C function: DottedLookup(name) -> value, with ordinary (metamethod) indexing.
int DottedLookup(lua_State* L);

} // namespace velmor::platform::lua
