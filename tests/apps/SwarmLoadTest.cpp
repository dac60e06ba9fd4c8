// What load testers ask of a swarm, tested without bots: thresholds, mixes of scenarios, the
// recorder's per-key figures and series, and the plot drawn from a series.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "player/LoadRecorder.h"
#include "player/ScenarioMix.h"
#include "player/ShardReport.h"
#include "player/SwarmPlot.h"
#include "player/Threshold.h"
#include "support/PictureCompare.h"
#include "support/TempDir.h"

namespace {

using namespace velmor::player;

// 100 pairs of "login" from 1 to 100 ms, 10 bots of which one failed, 3 "shop" pairs never ended.
ShardReport Measured() {
    // One failure among ten bots gives the error rate of exactly 10% that the threshold cases
    // below rely on.
    ShardReport r = ShardReport::Of("id", 10, 1, 0);
    for (int i = 1; i <= 10; ++i) {
        BotResult b;
        b.index = i;
        b.tag = "bot-" + std::to_string(i);
        b.exitCode = i == 4 ? 1 : 0;
        r.AddBot(b);
    }
    KeyLatencies keys;
    // Latencies are added in seconds, so 1e-3 turns the loop's milliseconds into them. The mean is
    // 50.5 ms and the maximum 100 ms.
    for (int ms = 1; ms <= 100; ++ms) keys["login"].latency.Add(ms * 1e-3);
    // This key has unended pairs but not a single latency, which separates "no pairs" from a fast
    // result.
    keys["shop"].unended = 3;
    r.AddLatencies(keys);
    return r;
}

TEST(SwarmThreshold, HoldsOrIsCrossedAsTheFiguresSay) {
    // A threshold states what should hold, and it is crossed when that is false. The maximum of
    // 100 ms is above 50000us, so that one holds, while the mean of 50.5 ms is not below 10. An
    // error rate without a percent sign is a fraction: 0.1 equals the measured 10%, and "<="
    // accepts it. A percentile of a key without pairs counts as crossed, but a count of an unknown
    // key is simply 0.
    const struct {
        std::string threshold;
        bool crossed;
        std::string value;
    } cases[]{
        {"login.p99<120ms", false, "p99 "},
        {"login.p50<20ms", true, "p50 "},
        {"login.p99.9 <= 2s", false, "p99.9 "},
        {"login.max>50000us", false, "max 1"},
        {"login.mean<10", true, "mean "}, // a bare number is milliseconds
        {"login.count>=100", false, "100 pairs"},
        {"shop.unended<1", true, "3 never ended"},
        {"shop.p99<1s", true, "no pairs"},
        {"errors.rate<5%", true, "10.00% failed"},
        {"errors.rate<=0.1", false, "10.00% failed"},
        {"errors.count<2", false, "1 failed"},
        {"nobody.count<1", false, "0 pairs"},
    };
    const ShardReport report = Measured();
    for (const auto& c : cases) {
        const auto outcome = EvaluateThresholds({c.threshold}, report);
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0].crossed, c.crossed) << c.threshold << ": " << outcome[0].value;
        EXPECT_NE(outcome[0].value.find(c.value), std::string::npos) << c.threshold << ": " << outcome[0].value;
    }
}

TEST(SwarmThreshold, OneThatDoesNotParseIsRefusedSayingWhy) {
    // Each text breaks one rule, and the second string is a part of the message that must explain
    // it. A rate of 2 is refused like 150%, because without a percent sign it would mean 200%.
    const std::pair<std::string, std::string> cases[]{
        {"login.p99", "needs a comparison"},
        {"p99<50ms", "KEY.STAT"},
        {"login.<50ms", "KEY.STAT"},
        {"login.p0<50ms", "percentile"},
        {"login.p101<50ms", "percentile"},
        {"login.median<50ms", "none of pNN"},
        {"login.p99<fast", "a time is"},
        {"login.p99<-5ms", "a time is"},
        {"login.p99<<5ms", "a time is"},
        {"login.count<1.5", "whole number"},
        {"errors.rate<150%", "error rate"},
        {"errors.rate<2", "error rate"},
        {"errors.p99<5ms", "rate and count"},
    };
    for (const auto& [text, why] : cases) {
        try {
            ParseThreshold(text);
            // Reached only when no exception was thrown; without it an accepted threshold would
            // pass unnoticed.
            ADD_FAILURE() << text << " was accepted";
        } catch (const ThresholdError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << text << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("'" + text + "'"), std::string::npos) << "names the threshold: " << e.what();
        }
    }
}

TEST(SwarmThreshold, KeysMustBeOnesTheScriptsCanMark) {
    velmor::test::TempDir dir;
    // The comment in this script looks like a call with a computed key. If it were taken for one,
    // any key would be allowed and the misspelt "logon" below would not be refused.
    const std::string bot = dir.Write("bot.lua", "local net = require('net')\nBot.Begin('login') -- Bot.Begin(name)\nBot.End(\"login\")\n");
    // "shop" appears only in this module, so accepting shop.max depends on following the require
    // in bot.lua.
    dir.Write("net.lua", "local key = \"shop\"\nreturn { key = key }\n");
    EXPECT_NO_THROW(CheckThresholds({"login.p99<5ms", "shop.max<1s", "errors.rate<1%"}, {bot}));
    EXPECT_THROW(CheckThresholds({"logon.p99<5ms"}, {bot}), ThresholdError);
    // A key built at run time could be any key.
    const std::string dynamic = dir.Write("sub/dynamic.lua", "local k = 'a' .. 'b'\nBot.Begin(k)\n");
    EXPECT_NO_THROW(CheckThresholds({"logon.p99<5ms"}, {dynamic}));
}

TEST(SwarmMix, WeightsSpreadBotsEvenlyAndBadOnesAreRefused) {
    const auto mix = ParseMix("a.lua=70,b.lua=30");
    ASSERT_EQ(mix.size(), 2u);
    EXPECT_EQ(mix[1].script, "b.lua");
    EXPECT_EQ(mix[1].weight, 30);
    const auto assigned = AssignScenarios(mix, 1000);
    // Any first n bots hold the mix within one bot.
    int a = 0;
    for (size_t n = 1; n <= assigned.size(); ++n) {
        a += assigned[n - 1] == 0;
        // Holding this after every bot rules out assignment in blocks: 70 bots of a.lua in a row
        // would give 70 where 49 are due. After 10 bots, 6 to 8 may run a.lua.
        EXPECT_LE(std::abs(a - 0.7 * static_cast<double>(n)), 1.0) << "after " << n << " bots";
    }
    EXPECT_EQ(a, 700);
    EXPECT_EQ(ParseMix("only.lua").front().weight, 1);
    // Covers a missing, non-numeric, zero, negative, fractional and too large weight, an empty
    // entry, a missing script name and a script listed twice.
    for (const char* bad : {"", "a.lua=", "a.lua=x", "a.lua=0", "a.lua=-3", "a.lua=1.5", "a.lua=9999999", "a.lua=1,,b.lua=1",
                            "=5", "a.lua=1,a.lua=2"})
        EXPECT_THROW(ParseMix(bad), MixError) << "'" << bad << "'";
}

TEST(SwarmRecorder, PairsGoToTheirKeyAndSecondsToTheSharedSeries) {
    // Declared outside the inner block because it has to outlive the recorder, which still writes
    // to it when destroyed. The totals are read after that block, or the last seconds would be
    // missing.
    SharedSeries shared;
    {
        LoadRecorder recorder(shared);
        for (int i = 0; i < 5; ++i) recorder.Pair("echo", 0.002);
        recorder.Pair("login", 0.010);
        recorder.Unended("login", 2);
        recorder.Error();
        EXPECT_EQ(recorder.Keys().at("echo").latency.Samples(), 5u);
        EXPECT_EQ(recorder.Keys().at("login").unended, 2u);
    } // the recorder hands its last seconds on as it goes
    uint64_t pairs = 0, errors = 0, echoes = 0;
    // The calls may fall on either side of a second's boundary, so the figures are summed over all
    // points. Five echoes and one login make 6 pairs; the two unended ones are not among them.
    for (const auto& p : shared.series.Points()) {
        pairs += p.pairs;
        errors += p.errors;
        // A second in which no echo ended may lack the key, so it is looked up with find.
        if (auto it = p.keys.find("echo"); it != p.keys.end()) echoes += it->second.Samples();
    }
    EXPECT_EQ(pairs, 6u);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(echoes, 5u);
    EXPECT_NEAR(shared.series.Start(), UnixNow(), 2);
}

// Ten seconds of a ramp to 400 request-replies a second with a slow patch and failures.
TimeSeries SampleSeries() {
    TimeSeries s;
    for (int t = 0; t < 10; ++t) {
        // A reference into the series, so the lines below fill the stored point itself.
        SecondPoint& p = s.At(1798045200 + t);
        // Grows by 80 each second, from 80 at t = 0 to 400 at t = 4, and stays there.
        const int echoes = std::min(400, 80 * (t + 1));
        // Second 6 is the slow patch, at 30 ms instead of 4. The small term spreads the samples
        // over almost one more millisecond.
        for (int i = 0; i < echoes; ++i) p.keys["echo"].Add((t == 6 ? 0.030 : 0.004) + 1e-5 * (i % 100));
        for (int i = 0; i < 20; ++i) p.keys["login"].Add(0.012 + 1e-4 * i);
        // Set by hand to the sum of both keys' samples, 100 in the first second and 420 from the
        // fifth on; a change to either loop has to be matched here.
        p.pairs = static_cast<uint64_t>(echoes) + 20;
        p.errors = t == 7 ? 30 : 0;
    }
    return s;
}

TEST(SwarmPlot, DrawsRequestsAndLatencyOverTime) {
    const velmor::platform::Image image = DrawPlot(SampleSeries());
    // The size is asserted first, so a wrong one stops the test before the pictures are compared.
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 500);
    // Text comes from the system's font: a little room for another FreeType build.
    EXPECT_TRUE(velmor::test::MatchesPicture(image, "apps/pictures/swarm_plot.png", {24, 400}));
    // An empty series still makes a picture, saying so.
    EXPECT_EQ(DrawPlot(TimeSeries{}).width, 800);
}

} // namespace
