// velmor-player swarm: N bots, each a whole application (its own context, Lua state, data
// folder and tag) running the same script, on a pool of threads in one process. A bot lives
// on one worker thread from start to end; the worker steps a bot only when it has something to
// do (SwarmWorker.h) and makes its context current while it steps it.
#include <sys/resource.h>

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

#include "BotFigures.h"
#include "JobDescription.h"
#include "Modes.h"
#include "Session.h"
#include "Shard.h"
#include "ShardReport.h"
#include "StopSignals.h"
#include "SwarmReport.h"
#include "SwarmWorker.h"
#include "TempDataFolder.h"
#include "host/core/AppFacade.h"
#include "host/devtools/inspector/Inspector.h"
#include "host/core/ManagerName.h"
#include "host/network/NetworkManager.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

namespace {

struct SwarmState {
    std::atomic<int> done{0}, failed{0};
    std::mutex reportMutex;
    SwarmReport report;
};

// A worker: its bots on its own reactor (SwarmWorker.h), each reported as it ends.
void Work(const std::vector<SwarmBot*>& bots, SwarmState& state) {
    RunSwarmWorker(bots, [&](BotResult r) {
        if (!r.Passed()) state.failed.fetch_add(1);
        std::lock_guard lock(state.reportMutex);
        state.report.Add(std::move(r));
        state.done.fetch_add(1);
    });
}

// Descriptors: a bot holds a socket and its log file; the soft limit goes up to the hard one
// so a large swarm is not cut off at 1,024. A bot that still finds none fails alone.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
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

// --inspect on a swarm: a page of its bots, their state and figures.
std::unique_ptr<devtools::Inspector> InspectSwarm(const PlayerOptions& options, const std::vector<std::unique_ptr<SwarmBot>>& bots) {
    auto inspector = std::make_unique<devtools::Inspector>(devtools::ParseInspectorAddress(options.inspect, options.inspectAny), [&bots] {
        auto all = nlohmann::json::array();
        for (const auto& bot : bots) all.push_back(bot->figures.Json(bot->options.tag));
        return all;
    });
    fmt::print(stderr, "velmor-player: inspector at {} (the swarm's bots)\n", inspector->Url());
    return inspector;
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

    // The bots live until the run ends (the inspector's page reads their figures).
    RaiseDescriptorLimit();
    std::vector<std::unique_ptr<SwarmBot>> bots;
    std::vector<std::vector<SwarmBot*>> shares(static_cast<size_t>(threads));
    for (int i = range.first + 1; i <= range.end; ++i) {
        auto bot = std::make_unique<SwarmBot>();
        bot->watched = !options.inspect.empty();
        bot->options = options;
        bot->options.settingsInMemory = true; // not three files a bot
        bot->script = target.script;
        bot->index = i;
        bot->count = target.bots;
        bot->options.tag = prefix + "-" + std::to_string(i);
        bot->options.dataFolder = base + "/" + bot->options.tag;
        shares[static_cast<size_t>((i - 1 - range.first) % threads)].push_back(bot.get());
        bots.push_back(std::move(bot));
    }
    std::unique_ptr<devtools::Inspector> inspector;
    if (!options.inspect.empty()) inspector = InspectSwarm(options, bots);
    // All shards begin together: the bots start at the given wall-clock time.
    if (startAt && target.progress && *startAt > std::chrono::system_clock::now())
        fmt::print(stderr, "swarm: shard {}/{} waits for --start-at {}\n", shard.index, shard.count, target.startAt);
    if (startAt && !WaitUntil(*startAt)) return StopExitCode(StopSignal());
    SwarmState state;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (size_t t = 0; t < shares.size(); ++t) {
        pool.emplace_back([&, t, share = std::move(shares[t])]() mutable {
            Work(share, state);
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
