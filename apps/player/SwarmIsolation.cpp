#include "SwarmIsolation.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "JobDescription.h"
#include "LoadRecorder.h"
#include "Session.h"
#include "StopSignals.h"

extern char** environ;

namespace velmor::player {

namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
    BotRange part;
    std::string report;
    pid_t pid = -1;
    int status = 0;
};

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv.front().c_str(), nullptr, nullptr, cargv.data(), environ) != 0) return -1;
    return pid;
}

// The bots of a worker whose results are lost: each failed with `reason`.
void FailPart(ShardReport& report, const SwarmPlan& plan, const BotRange& part, const std::string& reason, int exitCode) {
    for (int i = part.first; i < part.end; ++i)
        report.AddBot(BotResult::Without(i + 1, plan.TagOf(i), plan.mixed ? plan.ScriptOf(i) : "", exitCode, reason));
    report.series.At(static_cast<int64_t>(UnixNow())).errors += static_cast<uint64_t>(part.Size());
}

} // namespace

BotsRun RunIsolated(const SwarmPlan& plan, int processes, const std::vector<std::string>& commandLine) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const auto started = Clock::now();
    const auto startUnix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const int threadsEach = std::max(1, plan.threads / processes);
    std::vector<Worker> workers(static_cast<size_t>(processes));
    for (int w = 0; w < processes; ++w) {
        Worker& worker = workers[static_cast<size_t>(w)];
        const BotRange share = ShardBots(plan.range.Size(), Shard{w, processes});
        worker.part = {plan.range.first + share.first, plan.range.first + share.end};
        worker.report = fmt::format("{}/part-{}.json", plan.dataFolder, w);
        std::filesystem::remove(worker.report, ec);
        // The workers start where this process did: their ramps share its start time.
        const std::vector<std::string> command = CommandWithout(
            commandLine, self, {"--isolate", "--report", "--threshold", "--threads", "--data", "--start-at", "--part", "--part-report", "--inspect"},
            {"--json", "--no-progress", "--inspect-any"},
            {"--part", fmt::format("{}-{}", worker.part.first, worker.part.end), "--part-report", worker.report, "--threads",
             std::to_string(threadsEach), "--data", plan.dataFolder, "--start-at", fmt::format("@{:.6f}", startUnix), "--no-progress"});
        worker.pid = Spawn(command);
    }
    BotsRun out;
    int running = 0;
    for (const auto& w : workers) running += w.pid > 0 ? 1 : 0;
    bool forwarded = false;
    double nextReport = 1.0;
    const auto wall = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    while (running > 0) {
        for (auto& w : workers) {
            if (w.pid <= 0) continue;
            if (waitpid(w.pid, &w.status, WNOHANG) == w.pid) {
                w.pid = 0;
                --running;
            }
        }
        // A stop reaches every worker; each ends its bots and writes its part.
        if (const int signal = StopSignal(); signal && !forwarded) {
            forwarded = true;
            for (const auto& w : workers)
                if (w.pid > 0) kill(w.pid, signal);
        }
        if (plan.progress && wall() >= nextReport) {
            nextReport += 1.0;
            fmt::print(stderr, "swarm: {} bots in {} processes, {} running, {} s\n", plan.range.Size(), processes, running,
                       static_cast<int>(wall()));
        }
        if (running > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out.report.peakMemoryBytes = PeakMemoryBytes();
    for (const auto& w : workers) {
        if (w.pid < 0) {
            FailPart(out.report, plan, w.part, "its worker process could not be started", exit_code::Failed);
            continue;
        }
        if (WIFSIGNALED(w.status)) {
            FailPart(out.report, plan, w.part, fmt::format("crashed (signal {})", WTERMSIG(w.status)), 128 + WTERMSIG(w.status));
            continue;
        }
        try {
            const ShardReport part = ShardReport::Load(w.report);
            const uint64_t peak = out.report.peakMemoryBytes;
            out.report.AddPart(part);
            out.report.peakMemoryBytes = peak + part.peakMemoryBytes; // they ran side by side
        } catch (const ReportError& e) {
            FailPart(out.report, plan, w.part,
                     fmt::format("its worker process ended without a report (exit {})", WIFEXITED(w.status) ? WEXITSTATUS(w.status) : -1),
                     exit_code::Failed);
        }
        std::filesystem::remove(w.report, ec);
    }
    out.report.wallSeconds = wall();
    return out;
}

} // namespace velmor::player
