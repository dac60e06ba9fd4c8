// velmor-player swarm as a load tester against the bundled game server: per-key figures
// checked against the server's own counts, thresholds, ramps and mixes, the series through
// swarm-report and its plot, and bots that exit, hang or crash without taking the swarm down.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"
#include "support/GameServerProcess.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Logs in, then echoes arg[2] times, marking each pair; the bot whose index is arg[3] fails
// after its pairs; a bot run with arg[4] == "open" leaves a pair begun and never ended.
const char* kLoadBot = R"(
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = tonumber(arg[1])
local echoes, net = tonumber(arg[2]), Velmor.LuaHelper.GetNetManager()
local function send(id, text)
  local b = Velmor.ByteBuffer.New()
  b:WriteShort(id)
  b:WriteString(text)
  net:SendMessage(b)
end
local function echo() Bot.Begin("echo") send(1, "ping") end
Network = {
  OnSocket = function(id, buffer)
    if id == 101 then Bot.Begin("login") send(2, Bot.Tag())
    elseif id == 2 then Bot.End("login") echo()
    elseif id == 1 then
      Bot.End("echo")
      echoes = echoes - 1
      if echoes > 0 then return echo() end
      if Bot.Index() == tonumber(arg[3] or -1) then error("bot " .. Bot.Index() .. " gives up") end
      if arg[4] == "open" then Bot.Begin("shop") end
      Engine.Quit(0)
    elseif id == 102 or id == 103 then Engine.Quit(1) end
  end,
  Unload = function() end,
}
net:SendConnect()
)";

// Command builds the argument list and each test hands it to RunProcess with dir as the working
// directory, so scripts can be named relative to it. There is no server member: tests that need
// one start their own, since one of them also needs the server's count file and others use no
// server at all.
class PlayerSwarmLoadTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // extra carries everything that varies: options, the script, and after "--" the script's own
    // arguments. The timeout is a separate parameter because the test with an endless bot needs a
    // short one, while the others need a limit they do not reach.
    std::vector<std::string> Command(int bots, const std::vector<std::string>& extra, const std::string& timeout = "120") {
        std::vector<std::string> argv{kPlayer, "swarm", "--bots", std::to_string(bots), "--timeout", timeout, "--log-level", "error",
                                      "--no-progress"};
        // extra goes last because it may contain "--"; an option added after that would be handed
        // to the script and not to the swarm.
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
};

// The server's "--count" line: messages received and sent.
std::pair<uint64_t, uint64_t> ServerCounts(const std::string& file) {
    // A file that cannot be opened yields no lines, so the result is 0 and 0 and the comparison
    // with the expected count fails.
    std::ifstream in(file);
    std::string line;
    // These are unsigned long long to match %llu; uint64_t may be a different type of the same
    // size.
    unsigned long long received = 0, sent = 0;
    // Reads to the end without stopping at a match, so if there are several such lines the last
    // one counts. Scanning starts at the matched words, which lets any prefix on the line pass.
    while (std::getline(in, line))
        if (auto at = line.find("messages received"); at != std::string::npos)
            std::sscanf(line.c_str() + at, "messages received %llu, sent %llu", &received, &sent);
    return {received, sent};
}

// A thousand bots: about 7 s of processor time on two cores at two thousand, most of it
// starting the applications, so the CI run holds half.
TEST_F(PlayerSwarmLoadTest, AThousandBotsPassAndTheirKeysAddUpToTheServersCounts) {
    // Compares two independent tallies, the pairs the bots marked and the messages the server
    // counted, so that a lost or doubled measurement in the swarm shows up.
    const std::string counts = dir.Str() + "/server.txt";
    auto server = std::make_unique<velmor::testsupport::GameServerProcess>(std::vector<std::string>{"--count"}, counts);
    // The script arguments after "--" are the port, two echoes for each bot, and 734 as the index
    // of the bot that raises an error.
    auto argv = Command(1000, {"--threads", "2", "--json", dir.Write("load.lua", kLoadBot), "--", std::to_string(server->Port()), "2",
                               "734"});
    auto r = RunProcess(argv, dir.Str());
    // The server is stopped before its count file is read, so the figures are final.
    server->Stop();
    EXPECT_EQ(r.exitCode, 1) << "one bot fails: " << r.err.substr(0, 2000);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["passed"], 999);
    // This is an ASSERT because the lines below read element 0, and indexing past the end of a
    // const JSON array is undefined behaviour.
    ASSERT_EQ(j["failure_groups"].size(), 1u) << j["failure_groups"];
    EXPECT_EQ(j["failure_groups"][0]["count"], 1);
    EXPECT_EQ(j["failure_groups"][0]["example"], "bot-734");
    EXPECT_NE(j["failure_groups"][0]["message"].get<std::string>().find("bot 734 gives up"), std::string::npos);
    // Every request the server answered is one pair of its key: one login and two echoes a bot.
    const auto [received, sent] = ServerCounts(counts);
    // 1000 logins and 2 x 1000 echoes make 3000. Bot 734 is included in full, because it raises
    // its error only after its last echo has been answered.
    EXPECT_EQ(received, 3000u);
    EXPECT_EQ(j["keys"]["login"]["count"], 1000);
    EXPECT_EQ(j["keys"]["echo"]["count"], 2000);
    EXPECT_EQ(j["keys"]["login"]["count"].get<uint64_t>() + j["keys"]["echo"]["count"].get<uint64_t>(), received);
    // The directions cross over: what the server sent is what the bots received.
    EXPECT_EQ(j["messages"]["received"], sent);
    // The failing bot closes its last echo pair before it raises the error, so even that bot
    // leaves none open.
    EXPECT_EQ(j["keys"]["echo"]["unended"], 0);
    for (const char* key : {"login", "echo"}) {
        const auto& k = j["keys"][key];
        EXPECT_GT(k["p50"].get<double>(), 0) << key;
        EXPECT_LE(k["p50"].get<double>(), k["p90"].get<double>()) << key;
        EXPECT_LE(k["p90"].get<double>(), k["p99"].get<double>()) << key;
        EXPECT_LE(k["p99"].get<double>(), k["max"].get<double>()) << key;
    }
}

// Separates a bot's failure from a threshold's: every bot passes here, yet the exit code is 1. The
// script arguments are two echoes, -1 so that no index matches the failing bot, and "open" so that
// each load bot leaves one shop pair unended.
TEST_F(PlayerSwarmLoadTest, ThresholdsRampAndMix) {
    velmor::testsupport::GameServerProcess server;
    const std::string port = std::to_string(server.Port());
    const std::string load = dir.Write("load.lua", kLoadBot);
    // Quits at once without connecting, so the idle bots add nothing to the login, echo and shop
    // figures.
    dir.Write("idle.lua", "Engine.Quit(0)\n");
    // Three of every four bots run load.lua; the eight start spread over 1.5 s.
    auto r = RunProcess(Command(8, {"--mix", "load.lua=3,idle.lua=1", "--ramp", "1.5", "--json", "--threshold", "echo.p99<1us",
                                    "--threshold", "errors.rate<=0%", "--threshold", "shop.unended<1", "--", port, "2", "-1", "open"}),
                        dir.Str());
    EXPECT_EQ(r.exitCode, 1) << "a threshold is crossed: " << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["passed"], 8) << "every bot passed; the thresholds fail the run";
    // Weights 3 and 1 over eight bots give 8 x 3/4 = 6 for load.lua and 2 for idle.lua.
    EXPECT_EQ(j["scenarios"]["load.lua"]["bots"], 6);
    EXPECT_EQ(j["scenarios"]["idle.lua"]["bots"], 2);
    EXPECT_EQ(j["keys"]["login"]["count"], 6);
    EXPECT_EQ(j["keys"]["shop"]["unended"], 6);
    // Eight starts spread over 1.5 s lie 0.1875 s apart, the first at 0 and the last at 1.3125 s,
    // so the run cannot be shorter than that.
    EXPECT_GE(j["wall_seconds"].get<double>(), 1.5 * 7 / 8) << "the last bot started at 7/8 of the ramp";
    // The results are read by position, in the order the options were given: the echo limit of 1us
    // is crossed, the error rate of 0% holds because no bot failed, and shop.unended<1 is crossed
    // by its 6 open pairs.
    ASSERT_EQ(j["thresholds"].size(), 3u);
    EXPECT_TRUE(j["thresholds"][0]["crossed"]) << j["thresholds"];
    EXPECT_FALSE(j["thresholds"][1]["crossed"]) << j["thresholds"];
    EXPECT_TRUE(j["thresholds"][2]["crossed"]) << j["thresholds"];

    // In the text summary the crossed threshold is named; the run passes once all hold.
    auto text = RunProcess(Command(2, {load, "--threshold", "echo.p99<10s", "--threshold", "errors.count<1", "--", port, "1"}), dir.Str());
    // With one echo for each of two bots there are 2 echo pairs. The third and fourth script
    // arguments are left out, so no bot fails and no shop pair is opened.
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("threshold echo.p99<10s: ok (p99 "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  echo: 2 pairs, p50 "), std::string::npos) << text.out;
}

// Two shards run one after the other, each writing a report, and swarm-report merges the files.
// The totals are for the whole swarm: 10 bots with one login and three echoes each.
TEST_F(PlayerSwarmLoadTest, ShardReportsCarryTheSeriesThroughSwarmReportAndItsPlot) {
    velmor::testsupport::GameServerProcess server;
    // The swarm puts the shard index in place of {shard}, which gives the names r-0.json and
    // r-1.json used below.
    const std::string load = dir.Write("load.lua", kLoadBot), reports = dir.Str() + "/r-{shard}.json";
    for (const char* shard : {"0/2", "1/2"}) {
        auto r = RunProcess(Command(10, {load, "--shard", shard, "--report", reports, "--threshold", "echo.max<60s", "--", std::to_string(server.Port()), "3"}),
                            dir.Str());
        // Stops the test at the first failing shard, since the merge needs both report files.
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    const std::string plot = dir.Str() + "/plot.png";
    auto merged = RunProcess({kPlayer, "swarm-report", "--json", dir.Str() + "/r-0.json", dir.Str() + "/r-1.json", "--plot", plot,
                              "--threshold", "login.count>=10"});
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    const auto j = nlohmann::json::parse(merged.out);
    EXPECT_EQ(j["keys"]["echo"]["latency_seconds"]["samples"], 30);
    uint64_t pairs = 0, echoes = 0;
    for (const auto& second : j["series"]["seconds"]) {
        pairs += second["pairs"].get<uint64_t>();
        // A second in which no echo ended may lack the key, and reading a missing key from a const
        // JSON object is undefined behaviour, hence the contains check.
        if (second["keys"].contains("echo")) echoes += second["keys"]["echo"]["count"].get<uint64_t>();
    }
    // 10 logins and 30 echoes make 40.
    EXPECT_EQ(pairs, 40u) << "every pair of both shards is in a second";
    EXPECT_EQ(echoes, 30u);
    // The merged list starts with the threshold the shards stored in their reports, followed by
    // the one given to swarm-report itself.
    EXPECT_EQ(j["thresholds"], nlohmann::json::array({"echo.max<60s", "login.count>=10"}));
    const auto png = velmor::platform::files::ReadBytes(plot);
    const auto image = velmor::platform::DecodeImage(png.data(), png.size());
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 500);

    // The count is exactly 10, so >10 is crossed where >=10 held above; the pair of checks pins
    // down the boundary.
    auto crossed = RunProcess({kPlayer, "swarm-report", dir.Str() + "/r-0.json", dir.Str() + "/r-1.json", "--threshold", "login.count>10"});
    EXPECT_EQ(crossed.exitCode, 1) << crossed.out;
    EXPECT_NE(crossed.out.find("threshold login.count>10: crossed (10 pairs)"), std::string::npos) << crossed.out;
    auto bad = RunProcess({kPlayer, "swarm-report", dir.Str() + "/r-0.json", "--threshold", "login.p99"});
    // A threshold without a comparison is a usage error. Exit code 2 sets it apart from 1, which a
    // crossed threshold gives.
    EXPECT_EQ(bad.exitCode, 2) << bad.out;
}

// Bot 2 exits 0, bot 3 exits 4, bot 4 never ends its frame (after stopping the swarm when
// asked to), bot 5 reads through a null pointer when asked to; the others pass.
const char* kOddBot = R"(
local i = Bot.Index()
if i == 2 then pcall(os.exit, 0) error("not reached") end
if i == 3 then os.exit(4) end
if i == 4 then
  if arg[1] == "stop" then os.execute("kill -TERM " .. io.open("/proc/self/stat"):read("*n")) end
  while true do end
end
if i == 5 and arg[1] == "crash" then return require("ffi").cast("int*", 0)[0] end
Engine.Quit(0)
)";

// Runs the same six bots twice. First they share a process and get no script argument, so bot 5
// passes and bot 4 only loops; then they are split over three processes and bot 5 crashes.
TEST_F(PlayerSwarmLoadTest, ABotThatExitsLoopsOrCrashesEndsOnlyItself) {
    const std::string odd = dir.Write("odd.lua", kOddBot), report = dir.Str() + "/odd.json";
    // Bot 4 never returns from its loop, so the run lasts until the timeout; 2 s keeps that short.
    auto r = RunProcess(Command(6, {odd, "--json", "--report", report}, "2"), dir.Str());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto j = nlohmann::json::parse(r.out);
    // Bots 1, 2, 5 and 6 pass. Bot 2 calls os.exit(0) inside pcall and has an error call after it,
    // so its pass also shows that pcall does not swallow the exit.
    EXPECT_EQ(j["passed"], 4) << "os.exit(0) passes its bot only: " << r.out;
    EXPECT_EQ(j["failures"], nlohmann::json::array({"bot-3: os.exit(4)", "bot-4: limit reached at frame 1 (--timeout)"}));

    // A native crash takes its worker process's bots (5 and 6 of three processes) and no other.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers would catch the crash and exit with a code of their own: let it kill.
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* options = std::getenv(name);
        // getenv may return null, which std::string must not be built from. The new option is
        // appended to what is already set, and the player inherits the result because it is
        // started afterwards.
        setenv(name, (std::string(options ? options : "") + " handle_segv=0").c_str(), 1);
    }
#endif
    auto isolated = RunProcess(Command(6, {odd, "--isolate", "3", "--report", report, "--", "crash"}, "2"), dir.Str());
    EXPECT_EQ(isolated.exitCode, 1) << isolated.err;
    // Three processes hold bots 1-2, 3-4 and 5-6. Bots 1 and 2 pass, 3 exits with 4, 4 runs into
    // the timeout, and 5 takes 6 down with it.
    EXPECT_NE(isolated.out.find("swarm: 6 bots, 2 passed, 4 failed"), std::string::npos) << isolated.out;
    EXPECT_NE(isolated.out.find("failed: 2 bots: crashed (signal 11) (e.g. bot-5)"), std::string::npos) << isolated.out;
    EXPECT_NE(isolated.out.find("failed: 1 bot: os.exit(4)"), std::string::npos) << isolated.out;
    j = nlohmann::json::parse(velmor::platform::files::ReadText(report));
    EXPECT_EQ(j["bots"], 6);
    // Both runs write to the same path. The first had 2 failures, so 4 shows that the second run's
    // report replaced it, although its worker process crashed.
    EXPECT_EQ(j["failed"], 4);
    EXPECT_GT(j["peak_memory_bytes"].get<uint64_t>(), 0u);
}

TEST_F(PlayerSwarmLoadTest, TheFirstStopSignalEndsEveryBotWithTheSummaryAndTheReport) {
    const std::string odd = dir.Write("odd.lua", kOddBot), report = dir.Str() + "/stopped.json";
    // Bot 4 loops in Lua: the watchdog's hook ends it at the signal, not at the 120 s limit.
    const auto began = std::chrono::steady_clock::now();
    // With the argument "stop", bot 4 reads the process id that begins /proc/self/stat and sends
    // SIGTERM to it, so the signal comes from inside the swarm once that bot is running.
    auto r = RunProcess(Command(6, {odd, "--report", report, "--", "stop"}), dir.Str());
    // Half of the default 120 s limit: a run ended by the timeout cannot pass this, while a slow
    // machine still has time to spare.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    // Follows the shell convention of 128 plus the signal number, here 128 + 15 = 143.
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
    // The passed and failed numbers are left open, because the other bots may finish before or
    // after the signal.
    EXPECT_NE(r.out.find("swarm: 6 bots, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stopped by SIGTERM (e.g. bot-4)"), std::string::npos) << r.out;
    const auto j = nlohmann::json::parse(velmor::platform::files::ReadText(report));
    EXPECT_EQ(j["bots"], 6);
}

TEST_F(PlayerSwarmLoadTest, BadSizesMixesAndThresholdsStopBeforeAnyBotStarts) {
    const std::string load = dir.Write("load.lua", kLoadBot);
    // Each entry holds the words put on the command line and a part of the message expected for
    // them.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--bots", "0", load}, "--bots: must be a whole number from 1 to 100000, not '0'"},
        {{"--bots", "-3", load}, "--bots: must be"},
        {{"--bots", "99999999999", load}, "--bots: must be"},
        {{"--bots", "5", "--threads", "0", load}, "--threads: must be"},
        {{"--bots", "5", "--isolate", "-1", load}, "--isolate: must be"},
        {{"--bots", "5", "--ramp", "-1", load}, "--ramp must be from 0"},
        {{"--bots", "5", "--ramp", "1e9", load}, "--ramp must be from 0"},
        {{"--bots", "5", "--mix", "load.lua=seventy"}, "the weight of 'load.lua' must be a whole number"},
        {{"--bots", "5", "--mix", "load.lua=1,missing.lua=1"}, "no script file 'missing.lua'"},
        {{"--bots", "5", "--mix", "load.lua=1", load}, "not both"},
        {{"--bots", "5"}, "needs the bot SCRIPT"},
        {{"--bots", "5", "--threshold", "basket.p99<50ms", load}, "no script marks the key 'basket'"},
        {{"--bots", "5", "--threshold", "echo.p99<fast", load}, "a time is a number"},
    };
    for (const auto& [words, error] : cases) {
        // Command is not used, as it would supply a --bots of its own and log only errors. At the
        // info level a bot that did start could show its "[bot-" tag, which the last check looks
        // for.
        std::vector<std::string> argv{kPlayer, "swarm", "--log-level", "info"};
        argv.insert(argv.end(), words.begin(), words.end());
        auto r = RunProcess(argv, dir.Str());
        // words[1] names the case in a failure message, so every entry needs at least two words;
        // the shortest has exactly two.
        EXPECT_EQ(r.exitCode, 2) << words[1] << ": " << r.err;
        EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[bot-"), std::string::npos) << "no bot started: " << r.err;
    }
}

} // namespace
