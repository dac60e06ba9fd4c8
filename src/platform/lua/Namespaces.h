#pragma once
// The nested tables classes are registered into ("Velmor", "WrapScroll", "A.B").
#include <lua.hpp>

#include <string_view>

namespace velmor::platform::lua {

// Pushes the table at the dotted path `ns` below the globals, creating missing tables; the
// empty path is the globals table. Raw access only, so class tables serve as namespaces of
// nested types.
void PushNamespace(lua_State* L, std::string_view ns);

// Pushes the value at the dotted path `name` below the globals, or nil when a step is
// missing or not indexable. Plain tables are read raw; when a step needs a metamethod the
// lookup is redone with ordinary indexing in protected mode (an error there gives nil).
// `lookupRef` is the registry reference of DottedLookup.
void PushDotted(lua_State* L, std::string_view name, int lookupRef);

// Lua C function: DottedLookup(name) -> value, with ordinary (metamethod) indexing.
int DottedLookup(lua_State* L);

} // namespace velmor::platform::lua
