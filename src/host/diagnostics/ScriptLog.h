#pragma once
// Lines for the script-binding logger, the log the typed value parser reports through.
#include <string_view>

namespace velmor {

void ScriptLogWarning(std::string_view line);
void ScriptLogError(std::string_view line);

} // namespace velmor
