/*
 * Each function passes its line to ScriptLogger() at the level it is named for.
 */
#include "host/diagnostics/ScriptLog.h"

#include "host/scripting/ScriptLogger.h"

namespace velmor {

void ScriptLogWarning(std::string_view line) { ScriptLogger().Warning(line); }

void ScriptLogError(std::string_view line) { ScriptLogger().Error(line); }

} // namespace velmor
