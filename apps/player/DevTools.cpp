#include "DevTools.h"

#include "Session.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/devtools/profiler/FrameTrace.h"
#include "host/scripting/LuaManager.h"

namespace velmor::player {

void AddDevToolOptions(CommandLine& line, PlayerOptions& o) {
    line.Add("--profile-trace FILE", &o.profileTrace, "run, exec: write a frame profile (Chrome trace-event JSON) to FILE");
    line.Add("--profile-folded FILE", &o.profileFolded, "run, exec: write the sampled Lua stacks as folded stacks to FILE");
    line.Add("--profile-interval MS", &o.profileInterval, "Lua sampling interval of the profiler (default 1)").Range(1, 1000);
}

bool WantsDevTools(const PlayerOptions& o) { return !o.profileTrace.empty() || !o.profileFolded.empty(); }

DevTools::DevTools(Session& session, const PlayerOptions& options) : m_Session(session), m_Options(options) {
    if (!options.profileTrace.empty() || !options.profileFolded.empty()) {
        m_Trace = std::make_unique<devtools::FrameTrace>(options.profileTrace, options.profileFolded);
        session.Engine().AddPhaseWatcher(m_Trace.get());
    }
}

DevTools::~DevTools() { Finish(); }

void DevTools::Started() {
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (m_Trace && lua && lua->GetLuaState()) m_Trace->SampleLua(lua->GetLuaState()->L(), m_Options.profileInterval);
}

void DevTools::Finish() {
    if (!m_Trace) return;
    m_Session.Engine().RemovePhaseWatcher(m_Trace.get());
    m_Trace->Finish();
    m_Trace.reset();
}

} // namespace velmor::player
