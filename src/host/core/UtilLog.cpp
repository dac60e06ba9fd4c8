// Util: the framework's own log calls, in front of the engine log.
#include <cstdio>

#include "host/core/AppContext.h"
#include "host/core/Util.h"

namespace velmor {

namespace {
void ToEngineLog(platform::LogType type, const std::string& text) {
    // Never fails towards the caller: without an engine the line goes to the console.
    try {
        if (AppContext* ctx = AppContext::CurrentOrNull()) {
            ctx->GetEngine().Log().Write(type, text);
            return;
        }
    } catch (...) {
        // a failing log listener must not reach the caller
    }
    std::fprintf(stderr, "%s: %s\n", platform::LogTypeName(type), text.c_str());
}
} // namespace

void Util::Log(const std::string&) {}

void Util::LogWarning(const std::string& str) { ToEngineLog(platform::LogType::Warning, str); }

void Util::LogError(const std::string& str) { ToEngineLog(platform::LogType::Error, str); }

} // namespace velmor
