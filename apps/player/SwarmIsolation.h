#pragma once
// An isolated swarm (--isolate K): the plan's bots cut into K parts, each run by a worker
// process of its own (this program again, with the part to run), so that a bot that kills its
// process (a native crash) fails only that process's bots, "crashed (signal 11)". Each worker
// writes its part's report; this process joins them and a stop signal is passed on to them.
#include <string>
#include <vector>

#include "SwarmPlan.h"

namespace velmor::player {

// `commandLine` is the player's own argv; the workers run it without the options that only
// the parent acts on. The report's peak memory is the sum of the workers' and this process's.
BotsRun RunIsolated(const SwarmPlan& plan, int processes, const std::vector<std::string>& commandLine);

} // namespace velmor::player
