#pragma once
// The debugger on a run: a client that launched the run through `velmor-player dap`, or
// clients that attach over --debug-port. The debugger starts once the Lua manager has its
// state (before the entry script runs); with no client it installs nothing.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "PlayerOptions.h"
#include "host/debug/DapChannel.h"
#include "host/debug/DebugServer.h"
#include "host/debug/Debugger.h"

namespace velmor::player {

// What `velmor-player dap` hands the run it launches.
struct DebugLaunch {
    std::shared_ptr<debug::DapChannel> channel;
    nlohmann::json request; // the launch request, answered once the debugger is ready
    bool stopOnEntry = false;
    bool answered = false;
    bool clientLeft = false; // it disconnected during the run
};

class DebugRun {
public:
    // Throws std::runtime_error when --debug-port cannot be listened on: before the run.
    DebugRun(const PlayerOptions& options, platform::EngineLog& log);
    ~DebugRun();
    // Starts the debugger once the Lua state exists; with a launching client or
    // --debug-wait, holds the start until the client has configured its breakpoints.
    void AttachWhenReady();
    // Once a frame: takes a new client, answers requests. True when the client asked for
    // the run to end.
    bool Poll();
    // The run is over with `exitCode`.
    void Finish(int exitCode);

private:
    const PlayerOptions& m_Options;
    platform::EngineLog& m_Log;
    std::unique_ptr<debug::DebugServer> m_Server;
    std::unique_ptr<debug::Debugger> m_Debugger;
};

} // namespace velmor::player
