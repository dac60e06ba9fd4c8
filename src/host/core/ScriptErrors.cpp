/*
 * Reports a script error in two steps: the log entry first, then the listener. Each step swallows
 * its own exceptions, so a throwing log does not keep the listener from being told.
 */
#include "host/core/ScriptErrors.h"

#include <cstdio>

#include "host/core/AppContext.h"
#include "host/core/LaunchSettings.h"

namespace velmor {

namespace {
thread_local bool t_Reporting = false;
} // namespace

void ReportScriptError(platform::LogType type, const std::string& message, const std::string& stackTrace) {
    AppContext* app = AppContext::CurrentOrNull();
    try {
        t_Reporting = true;
        if (app) app->GetEngine().Log().Write(type, message, stackTrace);
        else std::fprintf(stderr, "%s: %s\n", platform::LogTypeName(type), message.c_str());
    } catch (...) {
        // a failing log listener must not reach the catch site
    }
    // Cleared after the catch, so a throwing log cannot leave it set, and before the listener
    // runs, which therefore sees false.
    t_Reporting = false;
    NotifyScriptError(stackTrace.empty() ? message : message + "\n" + stackTrace);
}

void NotifyScriptError(const std::string& report) {
    AppContext* app = AppContext::CurrentOrNull();
    if (!app) return;
    try {
        if (const auto& listener = app->State<LaunchSettings>().onScriptError) listener(report);
    } catch (...) {
        // the listener's failure is its own
    }
}

bool ReportingScriptError() { return t_Reporting; }

} // namespace velmor
