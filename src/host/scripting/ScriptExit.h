#pragma once
// os.exit for scripts on the host: the application ends the run (LaunchSettings::onScriptExit,
// by default Engine.Quit) instead of the process exiting under it without its shut-down.
#include <lua.hpp>

namespace velmor {

// The exit code a script asked for (Engine.Quit, os.exit): a whole number in 0..255, else 1
// with a warning naming `who`.
int ScriptExitCode(double code, const char* who);
// Replaces os.exit in the state's os table.
void ReplaceScriptExit(lua_State* L);

} // namespace velmor
