#include "DevTools.h"

#include "Session.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/devtools/inspector/Inspector.h"
#include "host/devtools/profiler/FrameTrace.h"
#include "host/scripting/LuaManager.h"

namespace velmor::player {

void AddDevToolOptions(CommandLine& line, PlayerOptions& o) {
    line.Add("--profile-trace FILE", &o.profileTrace, "run, exec: write a frame profile (Chrome trace-event JSON) to FILE");
    line.Add("--profile-folded FILE", &o.profileFolded, "run, exec: write the sampled Lua stacks as folded stacks to FILE");
    line.Add("--profile-interval MS", &o.profileInterval, "Lua sampling interval of the profiler (default 1)").Range(1, 1000);
    line.Add("--watch", &o.watch, "run DIR, exec: reload changed scripts and rebuild changed assets while the game runs");
    line.Add("--inspect [HOST:]PORT", &o.inspect, "run, exec: serve the live inspector page (loopback unless --inspect-any; port 0: any)");
    line.Add("--inspect-any", &o.inspectAny, "let --inspect listen on an address other machines can reach");
    line.Add("--inspect-token TOKEN", &o.inspectToken, "the inspector console's token (default: a fresh one, printed at start)");
}

bool WantsDevTools(const PlayerOptions& o) {
    return !o.profileTrace.empty() || !o.profileFolded.empty() || !o.inspect.empty() || o.watch;
}

bool WantsOnlyInspector(const PlayerOptions& o) {
    return !o.inspect.empty() && o.profileTrace.empty() && o.profileFolded.empty() && !o.watch;
}

void CheckDevToolOptions(const PlayerOptions& o) {
    if (o.inspect.empty() && (o.inspectAny || !o.inspectToken.empty()))
        throw UsageError(std::string(o.inspectAny ? "--inspect-any" : "--inspect-token") + " needs --inspect");
    if (!o.inspect.empty()) {
        try {
            devtools::ParseInspectorAddress(o.inspect, o.inspectAny);
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        }
    }
}

DevTools::DevTools(Session& session, const PlayerOptions& options) : m_Session(session), m_Options(options) {
    if (!options.profileTrace.empty() || !options.profileFolded.empty()) {
        m_Trace = std::make_unique<devtools::FrameTrace>(options.profileTrace, options.profileFolded);
        session.Engine().AddPhaseWatcher(m_Trace.get());
    }
    if (!options.inspect.empty()) {
        const bool given = !options.inspectToken.empty();
        m_Inspector = std::make_unique<devtools::Inspector>(
            session.Engine(), devtools::ParseInspectorAddress(options.inspect, options.inspectAny),
            given ? options.inspectToken : devtools::NewInspectorToken());
        // A token given on the line is not echoed: the one who gave it knows it.
        session.Say("velmor-player: inspector at " + m_Inspector->Url() + " (console token: " +
                    (given ? std::string("the one given with --inspect-token") : m_Inspector->Token()) + ")");
    }
}

DevTools::~DevTools() { Finish(); }

void DevTools::Started(const WatchPlan* watch) {
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState()) return;
    if (m_Options.watch && watch) m_Watch = std::make_unique<SourceWatch>(m_Session, lua->GetLuaState()->L(), *watch);
    if (m_Trace) m_Trace->SampleLua(lua->GetLuaState()->L(), m_Options.profileInterval);
    if (m_Inspector) m_Inspector->SetLuaState(lua->GetLuaState()->L());
}

void DevTools::Finish() {
    m_Watch.reset();
    m_Inspector.reset();
    if (!m_Trace) return;
    m_Session.Engine().RemovePhaseWatcher(m_Trace.get());
    m_Trace->Finish();
    m_Trace.reset();
}

} // namespace velmor::player
