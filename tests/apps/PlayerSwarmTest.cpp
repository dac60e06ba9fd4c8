// velmor-player swarm against the bundled game server: many bots as applications in one
// process, the summary as text and JSON, and a failing bot named.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/GameServerProcess.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

// Runs velmor-player swarm with a Lua bot, mostly against a game server owned by the fixture, and
// reads the summary from standard output. A bot sends its first login on event 101 and sends the
// next after a good reply. The reply must contain the bot's own tag, so one meant for another bot
// makes it quit with 1. The port goes in as a script argument, read from the running server
// object.
const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";

// Logs in three times, marking each request-reply pair, then quits 0; the bot whose index is
// arg[2] fails after its logins.
const char* kBot = R"(
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = tonumber(arg[1])
local function login()
  Bot.Begin("login")
  local b = Velmor.ByteBuffer.New()
  b:WriteShort(2)
  b:WriteString(Bot.Tag())
  Velmor.LuaHelper.GetNetManager():SendMessage(b)
end
local replies = 0
Network = {
  OnSocket = function(id, buffer)
    if id == 101 then login()
    elseif id == 2 then
      Bot.End("login")
      local status, uid, text = buffer:ReadInt(), buffer:ReadLong(), buffer:ReadString()
      if status ~= 0 or text ~= "welcome " .. Bot.Tag() then Engine.Quit(1) end
      replies = replies + 1
      if replies < 3 then login()
      elseif Bot.Index() == tonumber(arg[2] or -1) then error("bot " .. Bot.Index() .. " gives up")
      else Engine.Quit(0) end
    elseif id == 102 or id == 103 then Engine.Quit(1) end
  end,
  Unload = function() end,
}
Velmor.LuaHelper.GetNetManager():SendConnect()
)";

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
    // Bot 7 raises its error after its third good reply, while the other 11 quit with 0. With the
    // tag "load" it is reported as load-7.
    auto r = Swarm(12, {"--tag", "load"}, {"7"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("swarm: 12 bots, 11 passed, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("failed: load-7: "), std::string::npos) << r.out;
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

} // namespace
