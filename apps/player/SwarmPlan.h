#pragma once
// A swarm ready to run: which bots of the whole swarm this process runs, their scripts, when
// each starts, and the options they share. RunBots runs them in this process; an isolated
// swarm (--isolate K) runs parts of the range in K worker processes and joins their reports.
#include <chrono>
#include <string>
#include <vector>

#include "PlayerOptions.h"
#include "ScenarioMix.h"
#include "Shard.h"
#include "ShardReport.h"

namespace velmor::player {

struct SwarmPlan {
    PlayerOptions options;          // shared by every bot (each gets its own tag and folder)
    std::vector<Scenario> scenarios; // one, or the --mix
    std::vector<int> scenarioOf;    // the scenario of each bot of the swarm (0-based); empty: the first
    int swarmBots = 1;              // N
    BotRange range;                 // the bots this process runs (0-based, of N)
    int threads = 1;
    double rampSeconds = 0; // bot i starts at i * ramp / N
    std::string dataFolder; // bot-N folders go below it
    std::string tagPrefix = "bot";
    bool progress = true;
    bool mixed = false; // the report counts bots per scenario

    const std::string& ScriptOf(int bot) const {
        return scenarios[scenarioOf.empty() ? 0 : static_cast<size_t>(scenarioOf[static_cast<size_t>(bot)])].script;
    }
    std::string TagOf(int bot) const { return tagPrefix + "-" + std::to_string(bot + 1); }
};

// How long a stop signal or the wall limit waits for bots to end before the swarm gives up on
// them (a bot stuck in native code, or in a loop no hook reaches) and reports without them.
constexpr double kStopGraceSeconds = 5;

struct BotsRun {
    ShardReport report; // counts, failures, latencies and series (no swarm id or shard yet)
    bool abandoned = false; // bots were still running when it gave up: leave with _exit
};

// Runs the plan's bots on its threads; `start` is when bot 0 starts.
BotsRun RunBots(const SwarmPlan& plan, std::chrono::steady_clock::time_point start);

// The reason of a bot that a signal stopped: "stopped by SIGTERM".
std::string StoppedBy(int signal);

} // namespace velmor::player
