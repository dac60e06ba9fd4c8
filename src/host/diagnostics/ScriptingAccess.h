#pragma once
// What diagnostics needs of the scripting host, found without creating the facade as a
// side effect: the registered Lua manager and its running state's logger.
namespace velmor {

class LuaManager;
namespace platform::lua {
class Logger;
}

// The Lua manager of the current application, or nullptr when none is registered.
LuaManager* RegisteredLuaManager();
// The logger of the running Lua state, or nullptr when there is none (not yet, or closed).
platform::lua::Logger* RunningScriptLogger();

} // namespace velmor
