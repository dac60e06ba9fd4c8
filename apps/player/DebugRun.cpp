/*
 * Puts a debugger on a run's Lua state and serves its clients until the run ends. The port is
 * opened in the constructor, AttachWhenReady creates the debugger, Poll serves it and Finish ends
 * it. The options are kept by reference and must outlive this object.
 */
#include "DebugRun.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "StopSignals.h"

namespace velmor::player {

DebugRun::DebugRun(const PlayerOptions& options, platform::EngineLog& log) : m_Options(options), m_Log(log) {
    if (options.debugPort) {
        m_Server = std::make_unique<debug::DebugServer>(*options.debugPort, options.debugAny);
        if (options.debugAny)
            fmt::print(stderr, "Warning: the debugger listens on every network interface (--debug-any): whoever reaches "
                               "port {} can run code in this game\n", m_Server->Port());
    }
}

DebugRun::~DebugRun() = default;

void DebugRun::AttachWhenReady() {
    if (m_Debugger) return;
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState() || !lua->GetLuaState()->IsOpen()) return;
    std::vector<std::string> roots{std::filesystem::current_path().generic_string()};
    roots.insert(roots.end(), m_Options.sourceRoots.begin(), m_Options.sourceRoots.end());
    m_Debugger = std::make_unique<debug::Debugger>(lua->GetLuaState()->SharedCore(), m_Log, roots);
    m_Debugger->SetInterrupt([] { return StopSignal() != 0; });
    if (auto* launch = m_Options.debugLaunch.get()) {
        m_Debugger->Connect(launch->channel, /*launched=*/true);
        launch->channel->Respond(launch->request);
        // Launch in the adapter reads this after the run; left false, it would answer the same
        // request again with an error.
        launch->answered = true;
        // A client sends its breakpoints after this event, so it has to go out before the wait for
        // them.
        launch->channel->SendEvent("initialized");
        m_Debugger->WaitForConfiguration();
        if (launch->stopOnEntry) m_Debugger->StopOnEntry();
    } else if (m_Server && m_Options.debugWait) {
        fmt::print(stderr, "velmor-player: waiting for a debugger on port {} (--debug-wait)\n", m_Server->Port());
        // Waits in quarter-second steps so that a stop signal is noticed between them.
        std::shared_ptr<debug::DapChannel> client;
        while (!client && !StopSignal()) client = m_Server->WaitClient(0.25);
        if (!client) return; // stopped by a signal: the run ends at its first frame
        m_Debugger->Connect(client, /*launched=*/false);
        m_Debugger->WaitForConfiguration();
    }
}

bool DebugRun::Poll() {
    // Until the debugger exists, a client that connects stays with the server.
    if (!m_Debugger) return false;
    if (m_Server)
        if (auto client = m_Server->TakeClient()) m_Debugger->Connect(client, /*launched=*/false);
    m_Debugger->Poll();
    return m_Debugger->TerminateRequested();
}

void DebugRun::Finish(int exitCode) {
    // A launching adapter announces the end itself, after the mode returns.
    if (m_Debugger && m_Options.debugLaunch) m_Options.debugLaunch->clientLeft = m_Debugger->ClientLeft();
    if (m_Debugger) m_Debugger->EndRun(exitCode, /*announce=*/!m_Options.debugLaunch);
    // From here on Poll returns false, so ClientLeft and EndRun have to come before this.
    m_Debugger.reset();
}

} // namespace velmor::player
