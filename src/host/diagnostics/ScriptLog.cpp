#include "host/diagnostics/ScriptLog.h"

#include "host/diagnostics/ScriptingAccess.h"
#include "platform/lua/Logger.h"

namespace velmor {
namespace {

// The running Lua state's logger (so its switch and sink apply); before the Lua manager
// exists or after it has closed, a logger with the runtime's default sink, which writes to
// the current engine's log just the same.
platform::lua::Logger& BindingLogger() {
    if (platform::lua::Logger* running = RunningScriptLogger()) return *running;
    static thread_local platform::lua::Logger fallback;
    return fallback;
}

} // namespace

void ScriptLogWarning(std::string_view line) { BindingLogger().Warning(line); }
void ScriptLogError(std::string_view line) { BindingLogger().Error(line); }

} // namespace velmor
