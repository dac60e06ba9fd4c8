#pragma once
// 64-bit integers across the boundary, losslessly.
//
// A value of magnitude below 10^14 reaches Lua as a plain number: exact, and printed with
// every digit by tostring (Lua 5.1 prints 14 significant digits, so a larger number would
// lose digits in its text). A larger one reaches Lua as LuaJIT's boxed int64_t / uint64_t
// (a cdata: arithmetic, comparisons, tostring -> "123...LL" and tonumber all work; string
// concatenation does not, use tostring). Where C++ expects a 64-bit integer, a Lua number (integral, in range) or a boxed
// 64-bit integer is accepted.
#include <lua.hpp>

#include <cstdint>

namespace velmor::platform::lua {

class StateCore;

// lua_type of a LuaJIT cdata value (not named in the Lua 5.1 headers).
inline constexpr int kLuaTypeCData = 10;

// Installs the FFI helpers; called once when the state is created.
void OpenInt64(lua_State* L, StateCore& core);

void PushInt64(lua_State* L, StateCore& core, int64_t value);
void PushUInt64(lua_State* L, StateCore& core, uint64_t value);
// Whether the value at `idx` is a number or a cdata that converts to a 64-bit integer.
bool IsInteger64(lua_State* L, int idx);
// Throw ArgumentError when the value is not an integer in range.
int64_t ToInt64(lua_State* L, StateCore& core, int idx);
uint64_t ToUInt64(lua_State* L, StateCore& core, int idx);

} // namespace velmor::platform::lua
