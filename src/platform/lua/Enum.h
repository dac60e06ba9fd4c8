#pragma once
// Enumerations in Lua. A value is a userdata with the enumeration's metatable:
// tostring(v) is the value's name (its number when unnamed), v:ToInt() its number, and
// values compare equal when they belong to the same enumeration and number. The
// enumeration table (`WrapScroll.WrapScrollAnimateType`) holds the named values, read-only,
// and IntToEnum(n), which returns the value for a number.
// Where C++ expects an enumeration, its values and plain numbers are accepted.
#include <lua.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/lua/ClassInfo.h"

namespace velmor::platform::lua {

class StateCore;

struct EnumInfo {
    TypeKey key = nullptr;
    std::string fullName;
    std::map<int64_t, std::string> names;
    std::string ns, name;
    int sequence = -1;                  // place among the state's declared classes and enumerations
    std::vector<MemberRecord> members; // IntToEnum, then the values in registration order
    int metatable = LUA_NOREF;
    int values = LUA_NOREF; // number -> userdata, so each value is one userdata
    int byName = LUA_NOREF; // name -> userdata, plus IntToEnum
};

// Creates (or returns) the enumeration and its table at `ns`.`name`.
EnumInfo& DeclareEnum(lua_State* L, StateCore& core, TypeKey key, const std::string& ns, const std::string& name);
void AddEnumValue(lua_State* L, StateCore& core, EnumInfo& info, const std::string& name, int64_t value);
// Pushes the value; a plain number when the enumeration was never declared.
void PushEnum(lua_State* L, StateCore& core, TypeKey key, int64_t value);
bool IsEnum(lua_State* L, int idx, TypeKey key); // a value of that enumeration or a number
int64_t ToEnum(lua_State* L, int idx);           // assumes IsEnum
// Whether the value at `idx` is a value of any enumeration; its number in `out`.
bool ToAnyEnum(lua_State* L, int idx, int64_t* out);

} // namespace velmor::platform::lua
