#pragma once
// The development tools a run (run, exec) may carry: the frame profiler (--profile-trace,
// --profile-folded), the live inspector (--inspect) and the file watch (--watch). Each is made only when asked for; a run without them attaches nothing.
// A tool that cannot start (an unwritable file, a port in use) throws std::runtime_error before the first
// frame, so the run refuses to start.
#include <memory>

#include "CommandLine.h"
#include "PlayerOptions.h"
#include "SourceWatch.h"

namespace velmor::devtools {
class FrameTrace;
class Inspector;
} // namespace velmor::devtools

namespace velmor::player {

class Session;

void AddDevToolOptions(CommandLine& line, PlayerOptions& options);
// Whether any of the tools was asked for (they work with run and exec only).
bool WantsDevTools(const PlayerOptions& options);
// Whether --inspect is the only one (a swarm serves a page of its bots).
bool WantsOnlyInspector(const PlayerOptions& options);
// Throws UsageError for options that do not fit together or a bad --inspect address.
void CheckDevToolOptions(const PlayerOptions& options);

class DevTools {
public:
    // Opens what was asked for (files, ports) before the application starts.
    DevTools(Session& session, const PlayerOptions& options);
    ~DevTools(); // Finish()
    // The application started (the Lua state exists): sampling and the watch begin. `watch`
    // says what --watch watches (the run refuses --watch without one).
    void Started(const WatchPlan* watch = nullptr);
    // The run's frames are over: the trace is completed before the Lua state closes.
    void Finish();

private:
    Session& m_Session;
    const PlayerOptions& m_Options;
    std::unique_ptr<devtools::FrameTrace> m_Trace;
    std::unique_ptr<devtools::Inspector> m_Inspector;
    std::unique_ptr<SourceWatch> m_Watch;
};

} // namespace velmor::player
