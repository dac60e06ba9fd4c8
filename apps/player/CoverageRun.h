#pragma once
// --coverage on a run: counts the game's Lua lines in every chunk loaded once the Lua state
// exists (before any script runs) and writes the LCOV tracefile when the run is over (after
// the shut-down, so the scripts' Network.Unload counts too).
#include <memory>
#include <string>

#include "PlayerOptions.h"
#include "host/coverage/LineCoverage.h"

namespace velmor::platform::lua {
class LuaState;
}

namespace velmor::player {

class CoverageRun {
public:
    // Throws std::runtime_error when the tracefile cannot be written: before the run starts.
    explicit CoverageRun(const PlayerOptions& options);
    // Starts counting on a new state; a no-op once counting.
    void Attach(platform::lua::LuaState& state);
    // Starts counting once the Lua manager has its state; a no-op after that.
    void AttachWhenReady();
    // Writes the tracefile; an error is printed (the run's outcome stays).
    void Finish();

private:
    std::string m_Path;
    coverage::LineCoverage m_Coverage;
    bool m_Attached = false;
};

} // namespace velmor::player
