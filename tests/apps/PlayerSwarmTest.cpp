// velmor-player swarm against the bundled game server: many bots as applications in one
// process, the summary as text and JSON, and a failing bot named.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/io/Files.h"
#include "support/GameServerProcess.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;

// The login bot (also run by scripts/check-cluster.sh): logs in three times, marking each
// request-reply pair, then quits 0; the bot whose index is arg[2] fails after its logins.
const std::string kBot = velmor::platform::files::ReadText(VELMOR_SOURCE_DIR "/tests/apps/login-bot.lua");

class PlayerSwarmTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    velmor::testsupport::GameServerProcess server;
    // The options in extra are for the player and must come before the -- separator; what follows
    // it reaches the script's arg table. So arg[1] is the port and arg[2], if scriptArgs has an
    // entry, is the index of the bot that fails.
    ProcessResult Swarm(int bots, std::vector<std::string> extra, std::vector<std::string> scriptArgs) {
        std::vector<std::string> argv{kPlayer, "swarm", "--bots", std::to_string(bots), dir.Write("bot.lua", kBot),
                                      "--timeout", "120", "--log-level", "error", "--no-progress"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("--");
        argv.push_back(std::to_string(server.Port()));
        argv.insert(argv.end(), scriptArgs.begin(), scriptArgs.end());
        return RunProcess(argv, dir.Str());
    }
};

TEST_F(PlayerSwarmTest, TwoHundredBotsPassAndTheJsonSummaryCountsTheirMessages) {
    auto r = Swarm(200, {"--json", "--threads", "4"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The whole output is parsed, so a stray line next to the JSON would make this throw.
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["bots"], 200);
    EXPECT_EQ(j["passed"], 200);
    EXPECT_EQ(j["failed"], 0);
    // 200 bots with 3 logins apiece give 600 messages each way, and 600 pairs of Bot.Begin and
    // Bot.End for the latency samples.
    EXPECT_EQ(j["messages"]["sent"], 600);
    EXPECT_EQ(j["messages"]["received"], 600);
    EXPECT_GT(j["messages"]["received_per_second"].get<double>(), 0);
    EXPECT_EQ(j["latency_seconds"]["samples"], 600);
    const double p50 = j["latency_seconds"]["p50"], p99 = j["latency_seconds"]["p99"], max = j["latency_seconds"]["max"];
    EXPECT_GT(p50, 0);
    EXPECT_LE(p50, p99);
    EXPECT_LE(p99, max);
}

TEST_F(PlayerSwarmTest, OneFailingBotFailsTheRunAndIsNamed) {
    auto r = Swarm(12, {"--tag", "load"}, {"7"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("swarm: 12 bots, 11 passed, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("failed: 1 bot: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gives up (e.g. load-7)\n    stack traceback:"), std::string::npos) << "one example traceback: " << r.out;
    EXPECT_NE(r.out.find("gives up"), std::string::npos) << "the reason is shown: " << r.out;
    EXPECT_NE(r.err.find("[load-7]"), std::string::npos) << "its log lines carry its tag";
}

TEST_F(PlayerSwarmTest, ASilentServerFailsEveryBotAtTheLimit) {
    // No connection at all: port 1 refuses, so each bot quits 1 on event 102.
    std::vector<std::string> argv{kPlayer, "swarm", "--bots", "3", dir.Write("bot.lua", kBot), "--seconds", "5",
                                  "--log-level", "none", "--no-progress", "--", "1"};
    // Swarm isn't used because it would pass the real server's port. With no arg[2] the failing
    // index falls back to -1, so the refused connection is what ends the bots.
    auto r = RunProcess(argv, dir.Str());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("3 bots, 0 passed, 3 failed"), std::string::npos) << r.out;
}

TEST_F(PlayerSwarmTest, ShardsWriteReportsThatMergeIntoOneSummaryOfTheWholeSwarm) {
    const std::string reports = dir.Str() + "/r-{shard}.json";
    auto first = Swarm(12, {"--shard", "0/2", "--report", reports, "--swarm-id", "night"}, {"7"});
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("swarm: 6 bots, 6 passed"), std::string::npos) << first.out;
    // Bot 7 is the first of the second shard: the script sees global indices.
    auto second = Swarm(12, {"--shard", "1/2", "--report", reports, "--swarm-id", "night", "--start-at", "@0"}, {"7"});
    EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
    EXPECT_NE(second.out.find("(e.g. bot-7)"), std::string::npos) << second.out;

    const std::string r0 = dir.Str() + "/r-0.json", r1 = dir.Str() + "/r-1.json";
    auto merged = RunProcess({kPlayer, "swarm-report", r0, r1});
    EXPECT_EQ(merged.exitCode, 1) << merged.out << merged.err;
    EXPECT_NE(merged.out.find("swarm: 12 bots, 11 passed, 1 failed"), std::string::npos) << merged.out;
    EXPECT_NE(merged.out.find("messages: 36 sent"), std::string::npos) << merged.out;
    EXPECT_NE(merged.out.find("latency: 36 pairs"), std::string::npos) << merged.out;
    EXPECT_NE(merged.out.find("failed: 1 bot: "), std::string::npos) << merged.out;
    EXPECT_NE(merged.out.find("  login: 36 pairs, p50 "), std::string::npos) << merged.out;
    EXPECT_NE(merged.out.find("shards: 2 of 2"), std::string::npos) << merged.out;
    auto json = RunProcess({kPlayer, "swarm-report", "--json", r1, r0});
    auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["bots"], 12);
    EXPECT_EQ(j["messages"]["received"], 36);
    EXPECT_EQ(j["shards"], nlohmann::json::array({0, 1}));
    EXPECT_GT(j["peak_memory_bytes"].get<double>(), 0);

    auto half = RunProcess({kPlayer, "swarm-report", r0});
    EXPECT_EQ(half.exitCode, 1) << "a missing shard fails the swarm";
    EXPECT_NE(half.err.find("no report of shard 1"), std::string::npos) << half.err;

    auto other = Swarm(12, {"--shard", "1/2", "--report", dir.Str() + "/other.json", "--swarm-id", "day"}, {});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    auto refused = RunProcess({kPlayer, "swarm-report", r0, dir.Str() + "/other.json"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(dir.Str() + "/other.json: it is of another swarm"), std::string::npos) << refused.err;
}

TEST_F(PlayerSwarmTest, BadShardsAndStartTimesAreUsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--shard", "2/2"}, "shard index 2 is outside 0..1"},
        {{"--shard", "0/0"}, "count must be 1 or more"},
        {{"--shard-count", "0"}, "count must be 1 or more"},
        {{"--start-at", "soon"}, "--start-at must be"},
        {{"--emit", "slurm"}, "--shard-count K"},
        {{"--emit", "pbs", "--shard-count", "2"}, "slurm or k8s"},
    };
    for (const auto& [extra, error] : cases) {
        auto r = Swarm(4, extra, {});
        EXPECT_EQ(r.exitCode, 2) << extra[0] << " " << extra[1] << ": " << r.err;
        EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    }
}

TEST_F(PlayerSwarmTest, StartAtHoldsTheBotsUntilThatWallClockTime) {
    using namespace std::chrono;
    const auto start = system_clock::now() + milliseconds(1500);
    const std::string at = "@" + std::to_string(duration<double>(start.time_since_epoch()).count());
    auto r = Swarm(2, {"--start-at", at, "--json"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["passed"], 2);
    // The bots ran for wall_seconds before the process ended: they began at the time or later.
    const auto began = system_clock::now() - duration_cast<system_clock::duration>(duration<double>(j["wall_seconds"].get<double>()));
    EXPECT_GE(began, start);
}

TEST_F(PlayerSwarmTest, EmitPrintsAJobForTheSameSwarm) {
    auto k8s = Swarm(8, {"--emit", "k8s", "--shard-count", "4"}, {});
    ASSERT_EQ(k8s.exitCode, 0) << k8s.err;
    auto m = nlohmann::json::parse(k8s.out);
    EXPECT_EQ(m["spec"]["completions"], 4);
    const auto command = m["spec"]["template"]["spec"]["containers"][0]["command"].get<std::vector<std::string>>();
    EXPECT_EQ(command.front(), "velmor-player");
    EXPECT_NE(std::find(command.begin(), command.end(), "--shard-count"), command.end());
    EXPECT_EQ(std::find(command.begin(), command.end(), "--emit"), command.end());
    auto slurm = Swarm(8, {"--emit", "slurm", "--shard-count", "4"}, {});
    ASSERT_EQ(slurm.exitCode, 0) << slurm.err;
    EXPECT_NE(slurm.out.find("#SBATCH --array=0-3"), std::string::npos) << slurm.out;
    EXPECT_NE(slurm.out.find("/velmor-player swarm --bots 8 "), std::string::npos) << slurm.out;
    EXPECT_NE(slurm.out.find("--report swarm-{shard}.json -- "), std::string::npos) << slurm.out;
    // The load-testing options reach every shard.
    auto loaded = Swarm(8, {"--emit", "slurm", "--shard-count", "4", "--ramp", "30", "--threshold", "login.p99<50ms"}, {});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_NE(loaded.out.find(" --ramp 30 --threshold 'login.p99<50ms' "), std::string::npos) << loaded.out;
}

} // namespace

// Out of descriptors (a hard limit the swarm cannot raise): the bots that find none fail
// alone, each with the reason, and the others pass.
TEST_F(PlayerSwarmTest, ABotWithNoDescriptorLeftFailsAloneWithTheReason) {
#if defined(__SANITIZE_ADDRESS__)
    // The address build checks with UBSan too, whose vptr check reads an object's type through
    // a pipe it makes for the purpose: in a process out of descriptors it cannot, and its first
    // check of each type there reports a sound object as one with an invalid vptr and ends the
    // process. What a process out of descriptors does can only be seen without it.
    GTEST_SKIP() << "UBSan's vptr check needs a descriptor of its own";
#endif
    const std::string bot = dir.Write("bot.lua", kBot);
    const std::string command = "ulimit -n 100 && exec " + kPlayer + " swarm --bots 150 --threads 2 " + bot +
                                " --timeout 120 --log-level none --no-progress -- " + std::to_string(server.Port());
    auto r = RunProcess({"/bin/sh", "-c", command}, dir.Str());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    int bots = 0, passed = 0, failed = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "swarm: %d bots, %d passed, %d failed", &bots, &passed, &failed), 3) << r.out;
    EXPECT_EQ(bots, 150);
    EXPECT_GT(passed, 0) << r.out;
    EXPECT_GT(failed, 0) << r.out;
    EXPECT_NE(r.out.find("no file descriptor left (limit 100)"), std::string::npos) << r.out;
}
