/*
 * Ties a line counter to the Lua state for one run. The constructor checks the output path, Attach
 * or AttachWhenReady hooks the counter in, and Finish unhooks it and writes the counts.
 */
#include "CoverageRun.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/coverage/LcovWriter.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/LuaState.h"

namespace velmor::player {

namespace {
coverage::CoverageFilter FilterFor(const PlayerOptions& options) {
    // The working directory comes first, ahead of the roots given as options.
    std::vector<std::string> roots{std::filesystem::current_path().generic_string()};
    roots.insert(roots.end(), options.sourceRoots.begin(), options.sourceRoots.end());
    return coverage::CoverageFilter(roots, options.coverageInclude, options.coverageExclude);
}
} // namespace

CoverageRun::CoverageRun(const PlayerOptions& options) : m_Path(options.coverage), m_Coverage(FilterFor(options)) {
    coverage::CheckCoveragePath(m_Path);
}

void CoverageRun::Attach(platform::lua::LuaState& state) {
    // A state that is not open leaves m_Attached false, so a later call can try again.
    if (m_Attached || !state.IsOpen()) return;
    m_Coverage.Attach(state.SharedCore());
    m_Attached = true;
}

void CoverageRun::AttachWhenReady() {
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (lua && lua->GetLuaState()) Attach(*lua->GetLuaState());
}

void CoverageRun::Finish() {
    // Counting ends before the writer reads the counts.
    m_Coverage.Detach();
    try {
        coverage::WriteLcov(m_Coverage, m_Path);
    } catch (const std::exception& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
    }
}

} // namespace velmor::player
