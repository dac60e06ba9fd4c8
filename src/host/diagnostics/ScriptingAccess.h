#pragma once
// What diagnostics needs of the scripting host, found without creating the facade as a
// side effect: the registered Lua manager.
namespace velmor {

class LuaManager;

// The Lua manager of the current application, or nullptr when none is registered.
LuaManager* RegisteredLuaManager();

} // namespace velmor
