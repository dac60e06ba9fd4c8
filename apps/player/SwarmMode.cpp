// velmor-player swarm: N bots, each a whole application (its own context, Lua state, data
// folder and tag) running the same script, on a pool of threads in one process. A bot lives
// on one worker thread from start to end; the worker steps its bots in turn, skipping those
// whose fixed clock is waiting for real I/O, and makes each bot's context current while it
// steps it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "JobDescription.h"
#include "Modes.h"
#include "Session.h"
#include "Shard.h"
#include "ShardReport.h"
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

// One bot: its options (own data folder and tag), its session, how it ended.
struct Bot {
    int index = 1, count = 1;
    PlayerOptions options;
    std::unique_ptr<Session> session;
    std::optional<int> exitCode;

    // Starts the application and the script; false when it ended at once (exitCode set).
    bool Start(const std::string& script) {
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

// Prints a job description that runs the swarm's shards; exit 0.
int EmitJob(const SwarmTarget& target, int shards) {
    SwarmJob job;
    job.name = target.jobName;
    job.shards = shards;
    job.image = target.image;
    if (target.emit == "slurm") {
        // Array tasks run the player of this machine; the cluster shares its file system.
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        job.command = JobCommand(target.commandLine, ec ? "velmor-player" : self.string(), shards, false, "swarm-{shard}.json");
        std::fputs(SlurmBatchScript(job).c_str(), stdout);
    } else {
        job.command = JobCommand(target.commandLine, "velmor-player", shards, true, "/reports/swarm-{shard}.json");
        std::fputs(KubernetesJob(job).c_str(), stdout);
    }
    return exit_code::Ok;
}

// Waits for the wall-clock start; false when a stop signal came first.
bool WaitUntil(std::chrono::system_clock::time_point start) {
    while (std::chrono::system_clock::now() < start) {
        if (StopSignal()) return false;
        const auto left = start - std::chrono::system_clock::now();
        std::this_thread::sleep_for(std::min<std::chrono::system_clock::duration>(left, std::chrono::milliseconds(20)));
    }
    return StopSignal() == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "{shard}" in the report path becomes the shard index.
std::string ReportPath(std::string path, int shard) {
    for (size_t at; (at = path.find("{shard}")) != std::string::npos;) path.replace(at, 7, std::to_string(shard));
    return path;
}

} // namespace

int RunSwarm(PlayerOptions options, const SwarmTarget& target) {
    Shard shard;
    std::optional<std::chrono::system_clock::time_point> startAt;
    try {
        if (!target.emit.empty()) {
            if (target.emit != "slurm" && target.emit != "k8s")
                throw ShardError("--emit must be slurm or k8s, not '" + target.emit + "'");
            if (!target.shardCount) throw ShardError("--emit needs the number of shards as --shard-count K");
            if (*target.shardCount < 1) throw ShardError("--shard-count must be 1 or more");
            return EmitJob(target, *target.shardCount);
        }
        shard = ResolveShard(target.shard, target.shardCount, [](const char* name) { return std::getenv(name); });
        if (!target.startAt.empty()) startAt = ParseStartTime(target.startAt);
    } catch (const ShardError& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return exit_code::Usage;
    }
    if (options.realtime) {
        // Each bot would sleep out its own frames on a shared worker.
        std::fputs("velmor-player: swarm runs bots on the fixed clock; --realtime is not for swarms\n", stderr);
        return exit_code::Usage;
    }
    if (!std::filesystem::is_regular_file(target.script)) {
        fmt::print(stderr, "velmor-player: no script file '{}'\n", target.script);
        return exit_code::Usage;
    }
    const BotRange range = ShardBots(target.bots, shard);
    const int threads = std::max(1, std::min(range.Size(), target.threads > 0 ? target.threads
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
    for (int i = range.first + 1; i <= range.end; ++i) {
        auto bot = std::make_unique<Bot>();
        bot->options = options;
        bot->index = i;
        bot->count = target.bots;
        bot->options.tag = prefix + "-" + std::to_string(i);
        bot->options.dataFolder = base + "/" + bot->options.tag;
        // The debugger and coverage follow the first bot only (docs/debugging.md).
        if (i != range.first + 1) {
            bot->options.debugPort.reset();
            bot->options.coverage.clear();
        }
        shares[static_cast<size_t>((i - 1 - range.first) % threads)].push_back(std::move(bot));
    }
    // All shards begin together: the bots start at the given wall-clock time.
    if (startAt && target.progress && *startAt > std::chrono::system_clock::now())
        fmt::print(stderr, "swarm: shard {}/{} waits for --start-at {}\n", shard.index, shard.count, target.startAt);
    if (startAt && !WaitUntil(*startAt)) return StopExitCode(StopSignal());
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
    while (state.done.load() < range.Size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (target.progress && wall() >= nextReport) {
            nextReport += 1.0;
            fmt::print(stderr, "swarm: {}/{} bots done, {} failed, {} s\n", state.done.load(), range.Size(), state.failed.load(),
                       static_cast<int>(wall()));
        }
    }
    for (auto& t : pool) t.join();
    state.report.SetWallSeconds(wall());
    const SwarmSummary summary = state.report.Summarize();
    std::fputs((target.json ? SwarmReport::Json(summary) + "\n" : SwarmReport::Text(summary)).c_str(), stdout);
    std::fflush(stdout);
    if (!target.report.empty()) {
        ShardReport report = ShardReport::FromBots(
            state.report, SwarmIdOf(ReadFile(target.script), options.scriptArgs, target.bots, shard.count, target.swarmId),
            target.bots, shard.count, shard.index);
        report.peakMemoryBytes = PeakMemoryBytes();
        try {
            report.Write(ReportPath(target.report, shard.index));
        } catch (const ReportError& e) {
            fmt::print(stderr, "velmor-player: {}\n", e.what());
            return exit_code::Failed;
        }
    }
    if (int signal = StopSignal()) return StopExitCode(signal);
    return summary.failed == 0 ? exit_code::Ok : exit_code::Failed;
}

} // namespace velmor::player
