// velmor-player swarm: N bots, each a whole application, in this process (SwarmWorkers.cpp)
// or in K worker processes (SwarmIsolation.cpp); the summary and the shard's report at the
// end, the thresholds judged on them.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "JobDescription.h"
#include "Modes.h"
#include "Session.h"
#include "StopSignals.h"
#include "SwarmIsolation.h"
#include "SwarmPlan.h"
#include "TempDataFolder.h"
#include "Threshold.h"

namespace velmor::player {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMaxRampSeconds = 24 * 3600;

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

// The swarm id covers every script of the mix and its weight.
std::string ScriptsIdentity(const std::vector<Scenario>& scenarios, bool mixed) {
    if (!mixed) return ReadFile(scenarios.front().script);
    std::string all;
    for (const auto& s : scenarios) all += s.script + "=" + std::to_string(s.weight) + "\n" + ReadFile(s.script) + "\n";
    return all;
}

// "FIRST-END" of a worker process's part.
BotRange ParsePart(const std::string& text, int bots) {
    BotRange r;
    if (std::sscanf(text.c_str(), "%d-%d", &r.first, &r.end) != 2 || r.first < 0 || r.end <= r.first || r.end > bots)
        throw std::invalid_argument("--part must be FIRST-END within the swarm, not '" + text + "'");
    return r;
}

// Checks everything that can be checked before a bot starts; throws std::invalid_argument.
SwarmPlan Plan(const PlayerOptions& options, const SwarmTarget& target, const Shard& shard) {
    SwarmPlan plan;
    plan.options = options;
    plan.swarmBots = target.bots;
    if (target.mix.empty() == target.script.empty())
        throw std::invalid_argument(target.mix.empty() ? "swarm needs the bot SCRIPT, or --mix SCRIPT=WEIGHT,..."
                                                       : "give the bot SCRIPT or --mix, not both");
    plan.mixed = !target.mix.empty();
    plan.scenarios = plan.mixed ? ParseMix(target.mix) : std::vector<Scenario>{{target.script, 1}};
    std::vector<std::string> scripts;
    for (const auto& s : plan.scenarios) {
        if (!std::filesystem::is_regular_file(s.script)) throw std::invalid_argument("no script file '" + s.script + "'");
        scripts.push_back(s.script);
    }
    if (plan.mixed) plan.scenarioOf = AssignScenarios(plan.scenarios, target.bots);
    if (!std::isfinite(target.ramp) || target.ramp < 0 || target.ramp > kMaxRampSeconds)
        throw std::invalid_argument(fmt::format("--ramp must be from 0 to {:g} seconds, not {:g}", kMaxRampSeconds, target.ramp));
    plan.rampSeconds = target.ramp;
    CheckThresholds(target.thresholds, scripts);
    plan.range = target.part.empty() ? ShardBots(target.bots, shard) : ParsePart(target.part, target.bots);
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    plan.threads = std::max(1, std::min(plan.range.Size(), target.threads > 0 ? target.threads : processors));
    plan.tagPrefix = options.tag.empty() ? "bot" : options.tag;
    plan.progress = target.progress && target.part.empty();
    return plan;
}

// The code the run ends with: a stop signal's, 1 for a failed bot or a crossed threshold.
int ExitCodeOf(const SwarmSummary& summary) {
    if (int signal = StopSignal()) return StopExitCode(signal);
    return summary.failed == 0 && !summary.ThresholdCrossed() ? exit_code::Ok : exit_code::Failed;
}

} // namespace

int RunSwarm(PlayerOptions options, const SwarmTarget& target) {
    Shard shard;
    std::optional<std::chrono::system_clock::time_point> startAt;
    SwarmPlan plan;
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
        if (options.realtime) // each bot would sleep out its own frames on a shared worker
            throw std::invalid_argument("swarm runs bots on the fixed clock; --realtime is not for swarms");
        plan = Plan(options, target, shard);
    } catch (const std::invalid_argument& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return exit_code::Usage;
    }
    // One folder for the whole swarm, a subfolder per bot.
    std::optional<TempDataFolder> fresh;
    plan.dataFolder = options.dataFolder;
    if (plan.dataFolder.empty()) {
        fresh.emplace();
        plan.dataFolder = fresh->Path();
    }
    // All shards begin together: the bots start at the given wall-clock time.
    if (startAt && plan.progress && *startAt > std::chrono::system_clock::now())
        fmt::print(stderr, "swarm: shard {}/{} waits for --start-at {}\n", shard.index, shard.count, target.startAt);
    if (startAt && !WaitUntil(*startAt)) return StopExitCode(StopSignal());
    auto start = Clock::now();
    if (!target.part.empty() && startAt) start -= std::chrono::duration_cast<Clock::duration>(std::chrono::system_clock::now() - *startAt);

    BotsRun run;
    const int processes = std::min(target.isolate, plan.range.Size());
    if (processes > 0 && target.part.empty()) run = RunIsolated(plan, processes, target.commandLine);
    else run = RunBots(plan, start);
    ShardReport& report = run.report;
    report.swarmId = SwarmIdOf(ScriptsIdentity(plan.scenarios, plan.mixed), options.scriptArgs, target.bots, shard.count, target.swarmId);
    report.swarmBots = target.bots;
    report.shardCount = shard.count;
    report.shards = {shard.index};
    report.thresholds = target.thresholds;
    if (!target.part.empty()) {
        // A worker process of an isolated swarm: its report is its whole output.
        report.peakMemoryBytes = PeakMemoryBytes();
        try {
            report.Write(target.partReport);
        } catch (const ReportError& e) {
            fmt::print(stderr, "velmor-player: {}\n", e.what());
        }
        std::fflush(stderr);
        if (run.abandoned) _exit(exit_code::Failed);
        return exit_code::Ok;
    }
    if (processes == 0) report.peakMemoryBytes = PeakMemoryBytes();
    SwarmSummary summary = report.Summary();
    summary.thresholds = EvaluateThresholds(report.thresholds, report);
    std::fputs((target.json ? SummaryJson(summary) + "\n" : SummaryText(summary)).c_str(), stdout);
    std::fflush(stdout);
    int code = ExitCodeOf(summary);
    if (!target.report.empty()) {
        try {
            report.Write(ReportPath(target.report, shard.index));
        } catch (const ReportError& e) {
            fmt::print(stderr, "velmor-player: {}\n", e.what());
            code = exit_code::Failed;
        }
    }
    if (run.abandoned) {
        // Bots still run on threads that cannot be stopped: leave without the shut-down.
        std::fflush(stderr);
        _exit(code);
    }
    return code;
}

} // namespace velmor::player
