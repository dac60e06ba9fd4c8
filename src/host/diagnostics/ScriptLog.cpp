#include "host/diagnostics/ScriptLog.h"

#include "platform/lua/Logger.h"

namespace velmor {
namespace {

platform::lua::Logger& BindingLogger() {
    // The logger's default sink writes to the current engine's log, so a logger of our own
    // lands where the runtime's does.
    static platform::lua::Logger logger;
    return logger;
}

} // namespace

void ScriptLogWarning(std::string_view line) { BindingLogger().Warning(line); }
void ScriptLogError(std::string_view line) { BindingLogger().Error(line); }

} // namespace velmor
