#pragma once
// The application's script-error report: the one path of every error that a script function
// raised and the host caught (resource, asset and panel callbacks, HTTP and download
// callbacks, worker-job callbacks, a script component's disable and destroy hooks,
// Network.Unload at the end) and of the errors the script runtime caught itself (beats,
// script routines). The catch site goes on as it always has (its list is served, its
// reference released); the report writes the log entry the site always wrote, then tells the
// application's listener (LaunchSettings::onScriptError), which may count the error or end
// the run (the player does). Without a listener only the log entry is written, as on a device.
//
// A new catch site of script code (a widget's listener, say) catches the Lua error, keeps its
// own state whole, and calls ReportScriptError with what it would log.
#include <string>

#include "platform/log/EngineLog.h"

namespace velmor {

// Writes the entry to the current application's engine log (stderr without one), then calls
// the listener with the report: the message, and the stack trace on the next line when there
// is one. Never throws.
void ReportScriptError(platform::LogType type, const std::string& message, const std::string& stackTrace = {});
// For an error the script runtime has logged itself: calls the listener only.
void NotifyScriptError(const std::string& report);
// True on the thread that is writing the entry of a reported script error: a log watcher can
// tell it from other failures.
bool ReportingScriptError();

} // namespace velmor
