#pragma once
// The worker threads of a swarm: each runs its bots on one I/O reactor (every bot's sockets
// are registrations on the worker's reactor) and steps a bot only when it has something to
// do: I/O arrived for it, a posted input, a frame of work (Session::WantsFrame), a wait for
// real I/O ended, its --timeout, its start. A bot that only waits for a reply costs nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BotFigures.h"
#include "PlayerOptions.h"
#include "Session.h"
#include "SwarmReport.h"

namespace velmor::player {

// One bot: its options (own data folder and tag), its scenario, its session, how it ended.
struct SwarmBot {
    int index = 1, count = 1;
    PlayerOptions options;
    std::string script;
    double startDelay = 0; // wall seconds after the worker begins before the bot starts
    std::unique_ptr<Session> session;
    std::optional<int> exitCode;
    std::string failure; // why it could not start, when it could not
    BotFigures figures;  // kept up to date only for the inspector's page
    bool watched = false;

    // Starts the application and the script; false when it ended at once (exitCode set).
    bool Start();
    // Steps one frame; true once the bot has ended.
    bool Step();
    // The result; the session shuts down (on the calling thread).
    BotResult Finish();
    // The inspector's figures, from the session (its context current).
    void Measure();

    // The worker's bookkeeping.
    bool queued = false, ended = false;
};

// Runs `bots` on the calling thread until every one has ended; `finished` gets each result as
// its bot ends.
void RunSwarmWorker(const std::vector<SwarmBot*>& bots, const std::function<void(BotResult)>& finished);

} // namespace velmor::player
