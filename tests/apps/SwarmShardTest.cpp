// Shards of a swarm, their reports and the job descriptions for cluster schedulers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "player/JobDescription.h"
#include "player/Shard.h"
#include "player/ShardReport.h"
#include "support/TempDir.h"

namespace {

using namespace velmor::player;

// Walks the shards in index order and demands that each range start where the one before ended.
// Starting at 0 and ending at n, that chain leaves no gap and no overlap. The sizes may differ by
// one at most, so 10 bots in 3 shards must split as 4, 3 and 3, though the test does not fix which
// shard takes the extra bot.
TEST(SwarmShard, RangesCoverEveryBotExactlyOnce) {
    // The pair {3, 10} has more shards than bots: ranges of size 0 are then legal, but they must
    // still have first equal to the running end.
    const std::vector<std::pair<int, int>> cases{{1, 1}, {10, 1}, {10, 3}, {3, 10}, {7, 7}, {100, 7}, {1000, 16}, {99999, 64}};
    for (auto [n, k] : cases) {
        int next = 0, smallest = n, largest = 0;
        for (int i = 0; i < k; ++i) {
            const BotRange r = ShardBots(n, Shard{i, k});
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
    // Rows with an index of 0 or more must resolve, the others must throw. With a smallest task id
    // given, the index is the distance from it: id 4 with minimum 1 is shard 3. A completion index
    // says nothing of the total, so it needs the count option beside it.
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
        // Stands in for the process environment, so the cases neither depend on nor change the
        // real one. An unset name gives null, and the returned pointers stay valid because they
        // point into the case's own map.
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
            // A plain EXPECT_THROW would not show the message, and the message is what tells the
            // refusals apart; each row gives a fragment that must occur in it.
            try {
                ResolveShard(c.shard, c.count, env);
                ADD_FAILURE() << what << " was accepted";
            } catch (const ShardError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << what << ": " << e.what();
            }
        }
    }
}

TEST(SwarmShard, StartTimesAreUtcOrEpochSeconds) {
    using namespace std::chrono;
    // The cast turns fractional seconds into whole clock ticks, so the comparisons below are exact
    // equality of time points.
    const auto epoch = [](double s) { return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(s))); };
    EXPECT_EQ(ParseStartTime("1970-01-01T00:01:00Z"), epoch(60));
    EXPECT_EQ(ParseStartTime("2026-12-23T17:00:00Z"), epoch(1798045200));
    // An offset is subtracted to reach UTC: 18:30 at +01:30 is 17:00Z, the same instant as the
    // line above.
    EXPECT_EQ(ParseStartTime("2026-12-23T18:30:00+01:30"), epoch(1798045200));
    EXPECT_EQ(ParseStartTime("2026-12-23T17:00:00.25Z"), epoch(1798045200) + milliseconds(250));
    EXPECT_EQ(ParseStartTime("@1798045200.5"), epoch(1798045200) + milliseconds(500));
    // Each entry breaks one rule, among them a blank in place of the T, no zone at all, month 13,
    // a cut-off offset, a negative epoch and characters after the number. Local time is never
    // assumed.
    for (const char* bad : {"", "tomorrow", "2026-12-23 17:00:00Z", "2026-12-23T17:00:00", "2026-13-01T00:00:00Z",
                            "2026-12-23T17:00:00+1", "@", "@-5", "@12x"})
        EXPECT_THROW(ParseStartTime(bad), ShardError) << bad;
}

// The latencies of bot i's three "login" pairs.
std::vector<double> LoginLatencies(int i) { return {1e-4 * i, 2e-3 * i, 0.05 * i}; }

// Bots `from`..`to` (1-based) of a 10-bot swarm: bots 3 and 8 fail with one message; each
// marks three "login" pairs in second 100 + i % 3 and leaves a "shop" pair open.
ShardReport Part(int from, int to, int shardCount, int shard, const std::string& id = "id", int bots = 10) {
    // The range from..to is taken as given and not derived from the shard number, so a test can
    // build shards that hold only a few of the bots.
    ShardReport r = ShardReport::Of(id, bots, shardCount, shard);
    for (int i = from; i <= to; ++i) {
        BotResult b;
        b.index = i;
        b.tag = "bot-" + std::to_string(i);
        b.exitCode = i == 3 || i == 8 ? 1 : 0;
        if (!b.Passed()) {
            // Both failing bots share this reason so that they fall into one group, while the
            // traceback carries the bot's number and so shows whose copy the group kept.
            b.reason = "x.lua:3: gives up";
            b.traceback = "x.lua:3: gives up\nstack traceback:\n\tx.lua:3: in main chunk (bot " + std::to_string(i) + ")";
        }
        // Distinct per bot, so a lost or doubled bot changes the total: over bots 1 to 10 the sum
        // is 30 + 55 = 85.
        b.sent = 3 + static_cast<uint64_t>(i);
        b.received = 2 * static_cast<uint64_t>(i);
        r.AddBot(b);
        KeyLatencies keys;
        // Over all ten bots, second 100 gets bots 3, 6 and 9, second 101 gets 1, 4, 7 and 10, and
        // second 102 gets 2, 5 and 8. Both halves of the swarm touch all three seconds, so merging
        // has to add points and not just append them.
        SecondPoint& second = r.series.At(100 + i % 3);
        for (double s : LoginLatencies(i)) {
            keys["login"].latency.Add(s);
            second.keys["login"].Add(s);
            // Kept equal to the number of samples entered in this second; loading refuses a report
            // whose pairs do not match.
            ++second.pairs;
        }
        // Creates a key that has no samples at all, which must still survive writing, merging and
        // the summary.
        keys["shop"].unended = 1;
        second.errors += b.Passed() ? 0 : 1;
        r.AddLatencies(keys);
    }
    return r;
}

// The parts that must add up: everything but the shard list, wall time and memory (and the
// latency sums, which are added in another order).
nlohmann::json Totals(const ShardReport& r) {
    // Works on a JSON copy, so the comparison covers each field the report writes except those
    // erased here, and a newly written field is compared without a change to this function.
    nlohmann::json j = r.ToJson();
    for (const char* key : {"shards", "shard_count", "wall_seconds", "peak_memory_bytes"}) j.erase(key);
    // A std::function because the lambda calls itself. Erasing by key is valid only on objects,
    // hence the first test; the second descends into arrays as well, so sums inside the keys and
    // the series go too.
    std::function<void(nlohmann::json&)> dropSums = [&](nlohmann::json& v) {
        if (v.is_object()) v.erase("sum");
        if (v.is_structured())
            for (auto& child : v) dropSums(child);
    };
    dropSums(j);
    return j;
}

// Nearest-rank percentile: for p = 50 and 30 samples the rank is ceil(15) = 15, the element at
// index 14. The clamp turns rank 0 into the first sample. The list must not be empty; it is taken
// by value, so sorting leaves the caller's order alone.
double ExactPercentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

class SwarmReportFiles : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // Returns the path so that the call can sit inside Load: reports then pass through their file
    // form before they are merged.
    std::string Write(const std::string& name, const ShardReport& r) {
        const std::string path = dir.Str() + "/" + name;
        r.Write(path);
        return path;
    }
};

TEST_F(SwarmReportFiles, MergingTwoShardsEqualsOneSwarmOfBothBotSets) {
    ShardReport merged = ShardReport::Load(Write("a.json", Part(1, 5, 2, 0)));
    merged.Merge(ShardReport::Load(Write("b.json", Part(6, 10, 2, 1))));
    const ShardReport whole = Part(1, 10, 1, 0);
    EXPECT_EQ(Totals(merged), Totals(whole));
    // Floating-point addition depends on its order, so the sums left out of Totals are compared
    // here with a small tolerance.
    EXPECT_NEAR(merged.ToJson()["latency_seconds"]["sum"].get<double>(), whole.ToJson()["latency_seconds"]["sum"].get<double>(), 1e-12);
    EXPECT_TRUE(merged.MissingShards().empty());
    EXPECT_EQ(merged.bots, 10);
    EXPECT_EQ(merged.failed, 2);
    ASSERT_EQ(merged.failures.size(), 2u);
    EXPECT_EQ(merged.failures[1].tag, "bot-8");
    EXPECT_EQ(merged.sent, 85u);
    // Percentiles come from the summed histogram, within half a bucket of the exact ones.
    std::vector<double> all;
    for (int i = 1; i <= 10; ++i)
        for (double s : LoginLatencies(i)) all.push_back(s);
    const SwarmSummary summary = merged.Summary();
    EXPECT_EQ(summary.latencySamples, 30u);
    // The 30 samples sort into three runs of ten, one for each factor. Rank 15 is 0.002 * 5 =
    // 0.01, rank 27 is 0.05 * 7 = 0.35 and rank 30 is 0.5; the histogram may miss each by 13
    // percent.
    for (auto [p, h] : {std::pair{50.0, summary.p50}, {90.0, summary.p90}, {99.0, summary.p99}})
        EXPECT_NEAR(h, ExactPercentile(all, p), ExactPercentile(all, p) * 0.13) << "p" << p;
    // The maximum is tracked as a value and not read from a bucket, so it must match bot 10's 0.05
    // * 10.
    EXPECT_DOUBLE_EQ(summary.max, 0.5);
    // Per key: every pair is a login; each bot left one shop pair open.
    ASSERT_EQ(summary.keys.size(), 2u);
    EXPECT_EQ(summary.keys[0].key, "login");
    EXPECT_EQ(summary.keys[0].count, 30u);
    // Shop has no samples, so login's histogram is the whole swarm's and the two percentiles must
    // agree.
    EXPECT_DOUBLE_EQ(summary.keys[0].p99, summary.p99);
    EXPECT_EQ(summary.keys[1].key, "shop");
    EXPECT_EQ(summary.keys[1].count, 0u);
    EXPECT_EQ(summary.keys[1].unended, 10u);
    // One message, one group: its count and the lowest bot's traceback, whatever the order.
    ASSERT_EQ(summary.failureGroups.size(), 1u);
    EXPECT_EQ(summary.failureGroups[0].count, 2);
    EXPECT_EQ(summary.failureGroups[0].example, "bot-3");
    EXPECT_NE(summary.failureGroups[0].traceback.find("(bot 3)"), std::string::npos);
    const std::string text = SummaryText(summary);
    // The traceback's first line repeats the message, so the text drops it and indents the rest by
    // four blanks.
    EXPECT_NE(text.find("failed: 2 bots: x.lua:3: gives up (e.g. bot-3)\n    stack traceback:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  shop: 0 pairs, 10 never ended\n"), std::string::npos) << text;
}

// The shard loaded first begins at second 101 and the one merged into it at 100, so the merge must
// move the start back and shift the points already there by one.
TEST_F(SwarmReportFiles, SeriesOfShardsAddUpSecondBySecondAlignedOnTheWallClock) {
    ShardReport late = Part(1, 2, 2, 0);   // seconds 101, 102
    ShardReport early = Part(3, 3, 2, 1);  // second 100
    ShardReport merged = ShardReport::Load(Write("late.json", late));
    merged.Merge(ShardReport::Load(Write("early.json", early)));
    // Both are ASSERTs because the loop indexes three points and would read past the end of a
    // shorter series.
    ASSERT_EQ(merged.series.Start(), 100);
    ASSERT_EQ(merged.series.Points().size(), 3u);
    for (size_t t = 0; t < 3; ++t) {
        const SecondPoint& p = merged.series.Points()[t];
        EXPECT_EQ(p.pairs, 3u) << t;
        EXPECT_EQ(p.keys.at("login").Samples(), 3u) << t;
        EXPECT_EQ(p.errors, t == 0 ? 1u : 0u) << "bot 3 failed in second 100";
    }
    const auto j = merged.ToJson()["series"];
    EXPECT_EQ(j["start_unix"], 100);
    // Written times are offsets from start_unix: t = 2 is second 102, the one bot 2 filled.
    EXPECT_EQ(j["seconds"][2]["t"], 2);
    EXPECT_EQ(j["seconds"][2]["keys"]["login"]["count"], 3);
}

TEST_F(SwarmReportFiles, ReportsOfAnotherSwarmOrTheSameShardTwiceAreRefused) {
    // Part(6, 10, 2, 1) would be the fitting partner. Each attempt below differs from it in one
    // thing: the id, the swarm's size, the shard count, or a shard number already present.
    ShardReport a = Part(1, 5, 2, 0);
    EXPECT_THROW(a.Merge(Part(6, 10, 2, 1, "other")), ReportError);
    EXPECT_THROW(a.Merge(Part(6, 10, 2, 1, "id", 12)), ReportError);
    EXPECT_THROW(a.Merge(Part(6, 10, 3, 1)), ReportError);
    EXPECT_THROW(a.Merge(Part(6, 10, 2, 0)), ReportError);
    EXPECT_EQ(a.bots, 5) << "a refused report adds nothing";
    // Shard 1 still counts as missing, so the refused reports were not entered in the shard list
    // either.
    EXPECT_EQ(a.MissingShards(), std::vector<int>{1});
}

TEST_F(SwarmReportFiles, TruncatedOrForeignFilesAreRefusedNamingTheFile) {
    const std::string path = Write("a.json", Part(1, 5, 2, 0));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir.Str() + "/cut.json";
    // From an empty file to one that lacks only its last three bytes, as a writer that was stopped
    // early might leave.
    for (size_t length : {size_t{0}, size_t{1}, text.size() / 2, text.size() - 3}) {
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before Load opens it.
        std::ofstream(cut, std::ios::trunc) << text.substr(0, length);
        try {
            ShardReport::Load(cut);
            ADD_FAILURE() << "a report cut at " << length << " bytes was read";
        } catch (const ReportError& e) {
            // A result of 0 from rfind at position 0 means the message starts with the path, which
            // tells a user merging many reports which one is bad.
            EXPECT_EQ(std::string(e.what()).rfind(cut + ": ", 0), 0u) << e.what();
        }
    }
    // Valid JSON that is no report: parsing succeeds, so the refusal has to come from the missing
    // fields.
    std::ofstream(cut, std::ios::trunc) << R"({"bots": 3})";
    EXPECT_THROW(ShardReport::Load(cut), ReportError);
    // Counts that do not add up, and indices read wide (2^32 + 30 is not bucket 30).
    const std::vector<std::pair<std::string, nlohmann::json>> forgeries{
        {"/passed", 99},
        {"/latency_seconds/buckets/0/0", 4294967326ull},
        {"/latency_seconds/buckets/0/1", -1},
        {"/keys/login/latency_seconds/samples", 1},
        {"/failure_groups/0/count", 5},
        {"/series/seconds/0/t", int64_t{1} << 40},
        {"/series/seconds/0/pairs", 7},
    };
    for (const auto& [pointer, value] : forgeries) {
        // Parsed anew for each forgery, so the value under test is the only thing wrong in the
        // file.
        nlohmann::json forged = nlohmann::json::parse(text);
        forged[nlohmann::json::json_pointer(pointer)] = value;
        std::ofstream(cut, std::ios::trunc) << forged.dump();
        EXPECT_THROW(ShardReport::Load(cut), ReportError) << pointer;
    }
    EXPECT_THROW(ShardReport::Load(dir.Str() + "/none.json"), ReportError);
}

TEST(SwarmJob, TheKubernetesManifestIsAnIndexedJobRunningEachShard) {
    // Mixes options the job must keep with those that only describe the job (--emit, --image and
    // the shard count in its = form), and has a -- after which words belong to the script.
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
    // The program's path is replaced and the job options are gone. The new options go before the
    // --, since behind it they would be passed on as script arguments. {shard} stays as written,
    // because one command serves all the pods.
    const std::vector<std::string> expected{"velmor-player", "--timeout", "60", "swarm", "--bots", "1000", "bot.lua",
                                            "--shard-count", "4", "--report", "/reports/swarm-{shard}.json", "--", "127.0.0.1"};
    EXPECT_EQ(containers[0]["command"].get<std::vector<std::string>>(), expected);
    // This variable gives each pod its index. ResolveShard refuses it without a count, which is
    // why the command carries --shard-count 4.
    EXPECT_EQ(containers[0]["env"][0]["name"], "JOB_COMPLETION_INDEX");
    EXPECT_EQ(containers[0]["env"][0]["valueFrom"]["fieldRef"]["fieldPath"],
              "metadata.annotations['batch.kubernetes.io/job-completion-index']");
    // The mount is the folder of the --report path, so reports land on the volume and not in the
    // container's own file system.
    EXPECT_EQ(containers[0]["volumeMounts"][0]["mountPath"], "/reports");
}

TEST(SwarmJob, TheSlurmScriptIsAnArrayOfOneTaskPerShardWithTheCommandQuoted) {
    SwarmJob job;
    job.shards = 4;
    // --shard 1/4 has to go, or each task would run the same shard, as the option wins over the
    // environment. The --report given here also wins over the default path in the last argument.
    job.command = JobCommand({"p", "swarm", "--bots", "8", "--shard", "1/4", "--report", "r-{shard}.json", "my bot.lua"},
                             "/opt/velmor-player", 4, false, "unused");
    const std::string script = SlurmBatchScript(job);
    EXPECT_EQ(script.rfind("#!/bin/bash\n", 0), 0u);
    // Ids from 0 to 3 are the shard indices themselves, and Slurm supplies the task count, so the
    // command needs no --shard-count.
    EXPECT_NE(script.find("\n#SBATCH --array=0-3\n"), std::string::npos) << script;
    // With exec the player replaces the shell, so its exit code is the task's. Only the name with
    // a blank needs quotes; bash leaves {shard} alone, as it holds neither a comma nor a range.
    EXPECT_NE(script.find("\nexec /opt/velmor-player swarm --bots 8 --report r-{shard}.json 'my bot.lua'\n"), std::string::npos)
        << script;
}

} // namespace
