// velmor-player swarm: N bots, each a whole application (its own context, Lua state, data
// folder and tag) running the same script, on a pool of threads in one process. A bot lives
// on one worker thread from start to end; the worker steps its bots in turn, skipping those
// whose fixed clock is waiting for real I/O, and makes each bot's context current while it
// steps it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "Modes.h"
#include "Session.h"
#include "StopSignals.h"
#include "SwarmReport.h"
#include "TempDataFolder.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/network/NetworkManager.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

namespace {

// Applications start one at a time (a start is short next to a run); their frames run in
// parallel.
std::mutex g_StartMutex;

// One bot: its options (own data folder and tag), its session, how it ended.
struct Bot {
    int index = 1, count = 1;
    PlayerOptions options;
    std::unique_ptr<Session> session;
    std::optional<int> exitCode;

    // Starts the application and the script; false when it ended at once (exitCode set).
    bool Start(const std::string& script) {
        std::lock_guard starting(g_StartMutex);
        AppContext::Scope none(nullptr); // the bot's context is current only while it is stepped
        session = std::make_unique<Session>(options, /*bootGame=*/false);
        session->Bot().index = index;
        session->Bot().count = count;
        AppContext::Scope mine(&session->App());
        session->StartApplication();
        auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        try {
            if (!lua || !lua->GetLuaState()) throw std::runtime_error("the Lua manager did not start");
            lua->StartEntryScript(script, options.scriptArgs);
        } catch (const platform::lua::LuaException& e) {
            session->ReportScriptError(e.what());
            exitCode = exit_code::Failed;
            return false;
        }
        session->BeginRun();
        return true;
    }

    // Steps one frame when the bot may; true once it has ended.
    bool Step() {
        AppContext::Scope mine(&session->App());
        if (auto code = session->Advance()) {
            exitCode = *code;
            return true;
        }
        return false;
    }

    BotResult Finish() {
        BotResult r;
        r.index = session->Bot().index;
        r.tag = session->Bot().tag;
        r.exitCode = exitCode.value_or(exit_code::Failed);
        if (!r.Passed()) r.reason = session->EndReason().empty() ? "exit " + std::to_string(r.exitCode) : session->EndReason();
        {
            AppContext::Scope mine(&session->App());
            if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
                r.sent = net->SentMessages();
                r.received = net->ReceivedMessages();
            }
            r.latencies = session->Bot().latencies;
            session.reset(); // the normal shut-down, on this thread
        }
        return r;
    }
};

struct SwarmState {
    std::atomic<int> done{0}, failed{0};
    std::mutex reportMutex;
    SwarmReport report;
};

// A worker: starts its bots, steps them until each ends, reports each as it ends.
void Work(std::vector<std::unique_ptr<Bot>> bots, const std::string& script, SwarmState& state) {
    std::vector<Bot*> live;
    auto finish = [&](Bot& bot) {
        BotResult r = bot.Finish();
        if (!r.Passed()) state.failed.fetch_add(1);
        std::lock_guard lock(state.reportMutex);
        state.report.Add(std::move(r));
        state.done.fetch_add(1);
    };
    for (auto& bot : bots) {
        if (bot->Start(script)) live.push_back(bot.get());
        else finish(*bot);
    }
    while (!live.empty()) {
        double soonest = 1.0;
        bool stepped = false;
        for (size_t i = 0; i < live.size();) {
            Bot& bot = *live[i];
            const double delay = [&] {
                AppContext::Scope mine(&bot.session->App());
                return bot.session->Engine().DelayBeforeNextFrame();
            }();
            if (delay > 0) {
                soonest = std::min(soonest, delay);
                ++i;
                continue;
            }
            stepped = true;
            if (bot.Step()) {
                finish(bot);
                live.erase(live.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        // Every bot waits for real I/O: sleep until the first may go on.
        if (!stepped) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(soonest, 0.005)));
    }
}

} // namespace

int RunSwarm(PlayerOptions options, const SwarmTarget& target) {
    if (options.realtime) {
        // Each bot would sleep out its own frames on a shared worker.
        std::cerr << "velmor-player: swarm runs bots on the fixed clock; --realtime is not for swarms\n";
        return exit_code::Usage;
    }
    if (!std::filesystem::is_regular_file(target.script)) {
        std::cerr << "velmor-player: no script file '" << target.script << "'\n";
        return exit_code::Usage;
    }
    const int threads = std::max(1, std::min(target.bots, target.threads > 0 ? target.threads
                                                                            : static_cast<int>(std::thread::hardware_concurrency())));
    // One folder for the whole swarm, a subfolder per bot.
    std::optional<TempDataFolder> fresh;
    std::string base = options.dataFolder;
    if (base.empty()) {
        fresh.emplace();
        base = fresh->Path();
    }
    const std::string prefix = options.tag.empty() ? "bot" : options.tag;

    std::vector<std::vector<std::unique_ptr<Bot>>> shares(static_cast<size_t>(threads));
    for (int i = 1; i <= target.bots; ++i) {
        auto bot = std::make_unique<Bot>();
        bot->options = options;
        bot->index = i;
        bot->count = target.bots;
        bot->options.tag = prefix + "-" + std::to_string(i);
        bot->options.dataFolder = base + "/" + bot->options.tag;
        shares[static_cast<size_t>((i - 1) % threads)].push_back(std::move(bot));
    }
    SwarmState state;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (size_t t = 0; t < shares.size(); ++t) {
        pool.emplace_back([&, t, share = std::move(shares[t])]() mutable {
            Work(std::move(share), target.script, state);
        });
    }
    // Progress on long runs, once a second on standard error.
    auto wall = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    double nextReport = 1.0;
    while (state.done.load() < target.bots) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (target.progress && wall() >= nextReport) {
            nextReport += 1.0;
            std::cerr << "swarm: " << state.done.load() << "/" << target.bots << " bots done, " << state.failed.load()
                      << " failed, " << static_cast<int>(wall()) << " s\n";
        }
    }
    for (auto& t : pool) t.join();
    state.report.SetWallSeconds(wall());
    const SwarmSummary summary = state.report.Summarize();
    std::cout << (target.json ? SwarmReport::Json(summary) + "\n" : SwarmReport::Text(summary));
    if (int signal = StopSignal()) return StopExitCode(signal);
    return summary.failed == 0 ? exit_code::Ok : exit_code::Failed;
}

} // namespace velmor::player
