#pragma once
// What every state gets when it is created, before any script runs:
//  - the helpers the binder relies on (message handler, identity cache, member lookup),
//  - 64-bit integers and byte arrays,
//  - print and the global LuaLogger table (Log, LogWarning, LogError, SetEnabled,
//    IsEnabled) writing to the runtime's logger,
//  - dofile(name) and require through the state's file source (search folders or bundles),
//  - the global LuaRuntime table: IsNone(v) (true for nil and for dead engine handles),
//    ToBytes(s).
#include <lua.hpp>

namespace velmor::platform::lua {

class StateCore;

void OpenRuntimeLibrary(lua_State* L, StateCore& core);

// Lua C function: the message handler of protected calls from C++. Turns the error into
// {message, traceback}.
int TracebackHandler(lua_State* L);

} // namespace velmor::platform::lua
