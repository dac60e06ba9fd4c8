// Shards of a swarm, their reports and the job descriptions for cluster schedulers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

#include "player/JobDescription.h"
#include "player/Shard.h"
#include "player/ShardReport.h"
#include "support/TempDir.h"

namespace {

using namespace velmor::player;

// Calls the code behind a split swarm directly, without starting the player. A shard is chosen
// from options or the scheduler's environment and gets its range of bots; its results become a
// report, and merged reports must give the same totals as one swarm of the same bots. The job
// tests cover the start of that path, the manifest and batch script that launch one task per
// shard. Refused input is expected to throw ShardError or ReportError.
TEST(SwarmShard, RangesCoverEveryBotExactlyOnce) {
    const std::vector<std::pair<int, int>> cases{{1, 1}, {10, 1}, {10, 3}, {3, 10}, {7, 7}, {100, 7}, {1000, 16}, {99999, 64}};
    // The pairs include more shards than bots: with 3 bots in 10 shards, at least seven ranges
    // must be empty and still join up.
    for (auto [n, k] : cases) {
        // smallest starts at its highest possible value and largest at its lowest, so the first
        // shard replaces both.
        int next = 0, smallest = n, largest = 0;
        for (int i = 0; i < k; ++i) {
            const BotRange r = ShardBots(n, Shard{i, k});
            // The end of one range is exclusive and must be the start of the next, which rules out
            // gaps and overlaps. With the evenness check below, 10 bots in 3 shards have to split
            // into sizes 3, 3 and 4 in some order.
            EXPECT_EQ(r.first, next) << n << " bots, shard " << i << "/" << k;
            next = r.end;
            smallest = std::min(smallest, r.Size());
            largest = std::max(largest, r.Size());
        }
        EXPECT_EQ(next, n) << n << " bots in " << k << " shards";
        EXPECT_LE(largest - smallest, 1) << "shards are even: " << n << "/" << k;
    }
}

TEST(SwarmShard, ComesFromTheOptionOrTheSchedulersEnvironment) {
    struct Case {
        std::string shard;
        std::optional<int> count;
        std::map<std::string, std::string> env;
        int index, expectedCount; // -1: refused with `error`
        std::string error;
    };
    // Slurm arrays may start above 0: task 4 with a minimum of 1 is shard 3 of 4, while the same
    // task without a minimum is out of range. A Kubernetes index carries no total, so it needs the
    // count option beside it.
    const std::vector<Case> cases{
        {"2/4", {}, {}, 2, 4, ""},
        {"0/1", {}, {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 1, ""}, // the option wins
        {"", {}, {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 3, 4, ""},
        {"", {}, {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 3, 4, ""},
        {"", 3, {{"JOB_COMPLETION_INDEX", "2"}}, 2, 3, ""},
        {"", {}, {}, 0, 1, ""},
        {"4/4", {}, {}, -1, 0, "shard index 4 is outside 0..3"},
        {"-1/4", {}, {}, -1, 0, "outside"},
        {"1/0", {}, {}, -1, 0, "count must be 1 or more"},
        {"1", {}, {}, -1, 0, "INDEX/COUNT"},
        {"a/4", {}, {}, -1, 0, "whole number, not 'a'"},
        {"1/4", 5, {}, -1, 0, "disagree"},
        {"", 0, {}, -1, 0, "count must be 1 or more"},
        {"", {}, {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, -1, 0, "Slurm array task: shard index 4"},
        {"", {}, {{"SLURM_ARRAY_TASK_ID", "1"}}, -1, 0, "SLURM_ARRAY_TASK_COUNT is not"},
        {"", {}, {{"JOB_COMPLETION_INDEX", "1"}}, -1, 0, "--shard-count"},
        {"", 2, {{"JOB_COMPLETION_INDEX", "2"}}, -1, 0, "JOB_COMPLETION_INDEX: shard index 2 is outside 0..1"},
    };
    for (const auto& c : cases) {
        // Stands in for getenv and, like it, gives a null pointer for an unset name. The text it
        // returns belongs to the case's map, which outlives the call.
        const auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const std::string what = "--shard '" + c.shard + "'";
        if (c.index >= 0) {
            const Shard s = ResolveShard(c.shard, c.count, env);
            EXPECT_EQ(s.index, c.index) << what;
            EXPECT_EQ(s.count, c.expectedCount) << what;
        } else {
            try {
                ResolveShard(c.shard, c.count, env);
                // ADD_FAILURE records the failure without throwing, so it can't be mistaken for
                // the expected ShardError.
                ADD_FAILURE() << what << " was accepted";
            } catch (const ShardError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << what << ": " << e.what();
            }
        }
    }
}

TEST(SwarmShard, StartTimesAreUtcOrEpochSeconds) {
    using namespace std::chrono;
    // The clock counts in whole ticks, so seconds held in a double need an explicit cast.
    const auto epoch = [](double s) { return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(s))); };
    EXPECT_EQ(ParseStartTime("1970-01-01T00:01:00Z"), epoch(60));
    EXPECT_EQ(ParseStartTime("2026-12-23T17:00:00Z"), epoch(1798045200));
    // 18:30 at an offset of +01:30 is 17:00 UTC, the same instant as the line above.
    EXPECT_EQ(ParseStartTime("2026-12-23T18:30:00+01:30"), epoch(1798045200));
    EXPECT_EQ(ParseStartTime("2026-12-23T17:00:00.25Z"), epoch(1798045200) + milliseconds(250));
    EXPECT_EQ(ParseStartTime("@1798045200.5"), epoch(1798045200) + milliseconds(500));
    // Among these are a space in place of the T, a time with no zone, month 13, a one-digit
    // offset, a negative epoch and trailing letters after a number.
    for (const char* bad : {"", "tomorrow", "2026-12-23 17:00:00Z", "2026-12-23T17:00:00", "2026-13-01T00:00:00Z",
                            "2026-12-23T17:00:00+1", "@", "@-5", "@12x"})
        EXPECT_THROW(ParseStartTime(bad), ShardError) << bad;
}

// The message counts depend on the index, so a bot that is dropped or added twice changes the
// sums. A reason is set just for bots that fail.
BotResult Bot(int index, int exitCode, std::vector<double> latencies) {
    BotResult b;
    b.index = index;
    b.tag = "bot-" + std::to_string(index);
    b.exitCode = exitCode;
    if (exitCode != 0) b.reason = "bot " + std::to_string(index) + " gives up";
    b.sent = 3 + static_cast<uint64_t>(index);
    b.received = 2 * static_cast<uint64_t>(index);
    b.latencies = std::move(latencies);
    return b;
}

// The parts that must add up: everything but the shard list, wall time and memory (and the
// latency sum, which is added in another order).
nlohmann::json Totals(const ShardReport& r) {
    nlohmann::json j = r.ToJson();
    for (const char* key : {"shards", "shard_count", "wall_seconds", "peak_memory_bytes"}) j.erase(key);
    // Floating-point sums can differ in their last digits with the order of adding, so the merge
    // test compares this one separately, within 1e-12.
    j["latency_seconds"].erase("sum");
    return j;
}

class SwarmReportFiles : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    SwarmReport first, second, both;
    void SetUp() override {
        // Bots 1 to 5 go to first, 6 to 10 to second, and all ten to both. Bots 3 and 8 fail,
        // which puts one failure in each half.
        for (int i = 1; i <= 10; ++i) {
            // Three latencies per bot give 30 samples, from 0.0001 up to 0.5 seconds, so the
            // histogram is tried over a wide range.
            BotResult b = Bot(i, i == 3 || i == 8 ? 1 : 0, {1e-4 * i, 2e-3 * i, 0.05 * i});
            (i <= 5 ? first : second).Add(b);
            both.Add(b);
        }
    }
    // Returns the path so that the call can be nested in Load, which sends a report through its
    // file form and back.
    std::string Write(const std::string& name, const ShardReport& r) {
        const std::string path = dir.Str() + "/" + name;
        r.Write(path);
        return path;
    }
};

TEST_F(SwarmReportFiles, MergingTwoShardsEqualsOneSwarmOfBothBotSets) {
    // Both halves are loaded from disk, so the comparison covers saving and reading as well as
    // merging. The arguments after the id are the bots in the whole swarm, the number of shards
    // and this shard's index.
    ShardReport merged = ShardReport::Load(Write("a.json", ShardReport::FromBots(first, "id", 10, 2, 0)));
    merged.Merge(ShardReport::Load(Write("b.json", ShardReport::FromBots(second, "id", 10, 2, 1))));
    const ShardReport whole = ShardReport::FromBots(both, "id", 10, 1, 0);
    EXPECT_EQ(Totals(merged), Totals(whole));
    EXPECT_NEAR(merged.ToJson()["latency_seconds"]["sum"].get<double>(), whole.ToJson()["latency_seconds"]["sum"].get<double>(), 1e-12);
    EXPECT_TRUE(merged.MissingShards().empty());
    EXPECT_EQ(merged.bots, 10);
    EXPECT_EQ(merged.failed, 2);
    ASSERT_EQ(merged.failures.size(), 2u);
    // Bot 3 comes from the first shard and bot 8 from the second, so the merged list keeps that
    // order.
    EXPECT_EQ(merged.failures[1].tag, "bot-8");
    // Each bot sent 3 plus its index: 10 times 3 is 30, and 1 to 10 add up to 55.
    EXPECT_EQ(merged.sent, 85u);
    // Percentiles come from the summed histogram, within half a bucket of the exact ones.
    const SwarmSummary exact = both.Summarize(), fromHistogram = merged.Summary();
    EXPECT_EQ(fromHistogram.latencySamples, 30u);
    // Spelling out the first pair fixes the element type for the other two. The tolerance is
    // relative, 13 percent of the exact value.
    for (auto [e, h] : {std::pair{exact.p50, fromHistogram.p50}, {exact.p90, fromHistogram.p90}, {exact.p99, fromHistogram.p99}})
        EXPECT_NEAR(h, e, e * 0.13);
    // The maximum must come through exactly, not rounded to a bucket; here it is bot 10's 0.5.
    EXPECT_DOUBLE_EQ(fromHistogram.max, exact.max);
}

TEST_F(SwarmReportFiles, ReportsOfAnotherSwarmOrTheSameShardTwiceAreRefused) {
    // The four reports below differ from a fitting one in a single way: the id, the number of
    // bots, the number of shards, and an index that is already merged.
    ShardReport a = ShardReport::FromBots(first, "id", 10, 2, 0);
    EXPECT_THROW(a.Merge(ShardReport::FromBots(second, "other", 10, 2, 1)), ReportError);
    EXPECT_THROW(a.Merge(ShardReport::FromBots(second, "id", 12, 2, 1)), ReportError);
    EXPECT_THROW(a.Merge(ShardReport::FromBots(second, "id", 10, 3, 1)), ReportError);
    EXPECT_THROW(a.Merge(ShardReport::FromBots(second, "id", 10, 2, 0)), ReportError);
    EXPECT_EQ(a.bots, 5) << "a refused report adds nothing";
    // Shard 1 is still missing because none of the refused reports was counted.
    EXPECT_EQ(a.MissingShards(), std::vector<int>{1});
}

TEST_F(SwarmReportFiles, TruncatedOrForeignFilesAreRefusedNamingTheFile) {
    const std::string path = Write("a.json", ShardReport::FromBots(first, "id", 10, 2, 0));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir.Str() + "/cut.json";
    // The cuts leave nothing, a lone opening character, half the text, and all but three bytes,
    // which loses the closing brace even if a newline follows it.
    for (size_t length : {size_t{0}, size_t{1}, text.size() / 2, text.size() - 3}) {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before Load opens it.
        std::ofstream(cut, std::ios::trunc) << text.substr(0, length);
        try {
            ShardReport::Load(cut);
            ADD_FAILURE() << "a report cut at " << length << " bytes was read";
        } catch (const ReportError& e) {
            // rfind with position 0 matches at the very start, so the message has to begin with
            // the path.
            EXPECT_EQ(std::string(e.what()).rfind(cut + ": ", 0), 0u) << e.what();
        }
    }
    // Well-formed JSON that lacks the other fields of a report is refused too.
    std::ofstream(cut, std::ios::trunc) << R"({"bots": 3})";
    EXPECT_THROW(ShardReport::Load(cut), ReportError);
    nlohmann::json forged = nlohmann::json::parse(text);
    // The shard has 5 bots, 4 passed and 1 failed, so 99 passed contradicts the other counts.
    forged["passed"] = 99;
    std::ofstream(cut, std::ios::trunc) << forged.dump();
    EXPECT_THROW(ShardReport::Load(cut), ReportError);
    EXPECT_THROW(ShardReport::Load(dir.Str() + "/none.json"), ReportError);
}

TEST(SwarmJob, TheKubernetesManifestIsAnIndexedJobRunningEachShard) {
    // The arguments that concern making the job, --emit, --shard-count=4 and --image, must not
    // reach the command in the container.
    const std::vector<std::string> argv{"./velmor-player", "--timeout", "60", "swarm", "--bots", "1000", "--emit", "k8s",
                                        "--shard-count=4", "--image", "reg/player:1", "bot.lua", "--", "127.0.0.1"};
    SwarmJob job;
    job.shards = 4;
    job.image = "reg/player:1";
    job.command = JobCommand(argv, "velmor-player", 4, true, "/reports/swarm-{shard}.json");
    const auto m = nlohmann::json::parse(KubernetesJob(job));
    EXPECT_EQ(m["apiVersion"], "batch/v1");
    EXPECT_EQ(m["kind"], "Job");
    EXPECT_FALSE(m["metadata"]["name"].get<std::string>().empty());
    const auto& spec = m["spec"];
    EXPECT_EQ(spec["completionMode"], "Indexed");
    EXPECT_EQ(spec["completions"], 4);
    EXPECT_EQ(spec["parallelism"], 4);
    EXPECT_EQ(spec["template"]["spec"]["restartPolicy"], "Never");
    const auto& containers = spec["template"]["spec"]["containers"];
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0]["image"], "reg/player:1");
    // The program name is replaced, and the shard count and report path go in before the -- so
    // that the script's own arguments stay last. {shard} is left as it is, since one command
    // serves every pod.
    const std::vector<std::string> expected{"velmor-player", "--timeout", "60", "swarm", "--bots", "1000", "bot.lua",
                                            "--shard-count", "4", "--report", "/reports/swarm-{shard}.json", "--", "127.0.0.1"};
    EXPECT_EQ(containers[0]["command"].get<std::vector<std::string>>(), expected);
    // This is the variable ResolveShard reads, and the shard count in the command supplies the
    // total it needs.
    EXPECT_EQ(containers[0]["env"][0]["name"], "JOB_COMPLETION_INDEX");
    EXPECT_EQ(containers[0]["env"][0]["valueFrom"]["fieldRef"]["fieldPath"],
              "metadata.annotations['batch.kubernetes.io/job-completion-index']");
    // The mount has to match the folder in the report path, or the reports wouldn't land on the
    // volume.
    EXPECT_EQ(containers[0]["volumeMounts"][0]["mountPath"], "/reports");
}

TEST(SwarmJob, TheSlurmScriptIsAnArrayOfOneTaskPerShardWithTheCommandQuoted) {
    SwarmJob job;
    job.shards = 4;
    // The --shard 1/4 given here must go, as it would pin every task to one shard. A --report is
    // already present, so the default path isn't used, and the false leaves out --shard-count,
    // which Slurm's own task count makes unnecessary.
    job.command = JobCommand({"p", "swarm", "--bots", "8", "--shard", "1/4", "--report", "r-{shard}.json", "my bot.lua"},
                             "/opt/velmor-player", 4, false, "unused");
    const std::string script = SlurmBatchScript(job);
    EXPECT_EQ(script.rfind("#!/bin/bash\n", 0), 0u);
    // Four shards are tasks 0 to 3, so a task's number is its shard index without any shift.
    EXPECT_NE(script.find("\n#SBATCH --array=0-3\n"), std::string::npos) << script;
    // The script name has a space and needs quotes to stay one argument in the shell.
    EXPECT_NE(script.find("\nexec /opt/velmor-player swarm --bots 8 --report r-{shard}.json 'my bot.lua'\n"), std::string::npos)
        << script;
}

} // namespace
