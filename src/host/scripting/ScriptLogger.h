#pragma once
// The script-binding logger as host components write to it: the running Lua state's
// logger (so its switch and sink apply), or, before the Lua manager exists or once it has
// closed, a logger with the runtime's default sink (the current engine's log).
#include "platform/lua/Logger.h"

namespace velmor {

// Main thread only.
platform::lua::Logger& ScriptLogger();

} // namespace velmor
