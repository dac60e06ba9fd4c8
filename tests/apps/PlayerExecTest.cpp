// velmor-player exec, run as a user runs it: a separate process, its exit code and output.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <nlohmann/json.hpp>
#include <sstream>
#include <fstream>
#include <iterator>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;
// A script that leaves a beat listener runs until it quits or reaches its limit.
const char* const kBusy = "UpdateBeat:Add(function() end)";

// gtest builds a new fixture object for every TEST_F, so each test has its own temporary folder.
// Script, data and install folders all lie below it: runs within one test share them, while
// separate tests cannot disturb each other.
class PlayerExecTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // The script always goes to game/main.lua, so a second call in the same test replaces the
    // first script. The extra options are appended after the fixed ones, which puts them behind
    // the script path on the command line.
    ProcessResult Exec(const std::string& script, std::vector<std::string> extra = {}) {
        std::string path = dir.Write("game/main.lua", script);
        std::vector<std::string> argv{kPlayer, "exec", path, "--data", dir.Str() + "/data", "--install", dir.Str() + "/install"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, dir.Str());
    }
};

TEST_F(PlayerExecTest, ScriptSeesTheHostAndQuitsWithItsCode) {
    // Both files must exist before Exec starts the player, because the script loads them while it
    // is itself being loaded. They sit beside main.lua, so "lib.helper" and "extra.lua" are found
    // relative to the script's folder.
    dir.Write("game/lib/helper.lua", "return { twice = function(x) return 2 * x end }");
    dir.Write("game/extra.lua", "extra_loaded = true");
    auto r = Exec(R"(
local cjson = require "cjson"
local helper = require "lib.helper"
dofile("extra.lua")
print("json", cjson.encode({n = helper.twice(21)}), extra_loaded)
print("app", Velmor.AppConst.AppName, Velmor.AppConst.SocketPort)
Velmor.AppConst.UserId = "bot-7"
print("user", Velmor.AppConst.UserId)
print("lua manager", Velmor.LuaHelper.GetGameManager() ~= nil)
Main = { Start = function() print("started") end, Twice = function(x) return x * 2 end }
local r = Velmor.Util.CallMethod("Main", "Twice", 21)
print("call by name", r[1], Velmor.Util.CallMethod("Main", "Missing") == nil)
UpdateBeat:Add(function() if Engine.FrameCount() >= 5 then Engine.Quit(7) end end)
Network = { Unload = function() print("network unloaded") end }
)");
    // The beat listener quits with 7 once the frame count reaches 5. No other outcome tested here
    // gives 7 (1 is a script error, 2 a refused start, 3 a limit), so the code can only have come
    // from the script.
    EXPECT_EQ(r.exitCode, 7) << r.err;
    // Lua's print puts a tab between its arguments. helper.twice(21) gives the 42, and the closing
    // true is extra_loaded, which is set only if dofile ran extra.lua in the same global state.
    EXPECT_NE(r.out.find("json\t{\"n\":42}\ttrue"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("app\tVelmor\t0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("user\tbot-7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("started"), std::string::npos) << r.out;
    // CallMethod hands back its results as a table, so r[1] is Twice(21) = 42. The true comes from
    // comparing the result for the missing function with nil.
    EXPECT_NE(r.out.find("call by name\t42\ttrue"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("network unloaded"), std::string::npos) << "the application's end unloads the network";
    // The whole of stderr is compared, not searched: one more line of any kind fails the test. The
    // single warning is caused by the deliberate call to Main.Missing.
    EXPECT_EQ(r.err, "Warning: Lua function Main.Missing does not exist\n")
        << "only the missing function is worth a warning (no game package is booted)";
}

// A table of runs that end in different ways: 3 for a limit, 1 for a Lua error at load or in a
// beat, 0 for a script with nothing left to do, or whatever code the script passes to Engine.Quit.
TEST_F(PlayerExecTest, ExitCodes) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> extra;
        int code;
        const char* stderrHas;
    };
    // With --frames 3 three frames are allowed and the message names the next one, hence "frame
    // 4". The time limits cannot name a frame in advance, so those cases match only the start of
    // the message. "x = 1" leaves no listener behind and ends with 0 in spite of its frame limit.
    const Case cases[] = {
        {"frame limit reached", kBusy, {"--frames", "3"}, 3, "limit reached at frame 4"},
        {"time limit reached", kBusy, {"--seconds", "1"}, 3, "limit reached at frame"},
        {"wall-time limit reached", kBusy, {"--timeout", "0.2"}, 3, "limit reached at frame"},
        {"a script that is done", "x = 1", {"--frames", "3"}, 0, ""},
        {"error at load", "local t = nil\nprint(t.field)", {}, 1, "stack traceback:"},
        {"error in a beat", "UpdateBeat:Add(function() error('beat failed') end)", {"--frames", "10"}, 1, "beat failed"},
        {"syntax error", "this is not lua", {}, 1, "main.lua"},
        {"quit at once", "Engine.Quit(3)", {"--frames", "10"}, 3, ""},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case name in
    // the message tells which one it was.
    for (const auto& c : cases) {
        auto r = Exec(c.script, c.extra);
        EXPECT_EQ(r.exitCode, c.code) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << c.name << "\n" << r.err;
    }
}

TEST_F(PlayerExecTest, MissingScriptAndBadOptions) {
    // nope.lua is never written. A script that cannot be read gives 2, which keeps a run that
    // never began apart from a script that failed (1).
    auto r = RunProcess({kPlayer, "exec", dir.Str() + "/nope.lua"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nope.lua"), std::string::npos);
    // The script exists and is empty, so the platform name is the only thing left to refuse.
    r = RunProcess({kPlayer, "exec", dir.Write("a.lua", ""), "--platform", "amiga"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("amiga"), std::string::npos);
}

TEST_F(PlayerExecTest, OptionsBeforeOrAfterTheModeAndUsageErrors) {
    // The cases build their own argument lists instead of using Exec, because Exec always puts the
    // mode and the script before the options.
    const std::string script = dir.Write("busy.lua", kBusy);
    const std::string data = dir.Str() + "/data";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* stderrHas;
    };
    // The first three cases are one and the same run with the options before, after and on both
    // sides of the mode; all must stop after 5 frames, at frame 6. The others must be refused with
    // 2, and stderr must name the option, mode or argument at fault.
    const Case cases[] = {
        {{"--frames", "5", "exec", script, "--data", data}, 3, "limit reached at frame 6"},
        {{"exec", script, "--frames", "5", "--data", data}, 3, "limit reached at frame 6"},
        {{"--data", data, "exec", "--frames", "5", script}, 3, "limit reached at frame 6"},
        {{"--frames", "0", "exec", script}, 2, "--frames"},
        {{"exec", script, "--seconds", "-2"}, 2, "--seconds"},
        {{"exec", script, "--timeout", "0"}, 2, "--timeout"},
        {{"exec", script, "--frames", "3", "--seconds", "1"}, 2, "excludes"},
        {{"--no-such-option", "exec", script}, 2, "--no-such-option"},
        {{"exec"}, 2, "SCRIPT or -e"},
        {{"dance"}, 2, "dance"},
        {{"run"}, 2, "PACKAGE"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kPlayer};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = RunProcess(argv, dir.Str());
        // Joins the arguments into one string so that a failure shows the command line that caused
        // it.
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exitCode, c.code) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << shown << "\n" << r.err;
    }
    auto r = RunProcess({kPlayer, "--version"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("velmor-player ", 0), 0u) << r.out;
    r = RunProcess({kPlayer, "exec", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("SCRIPT"), std::string::npos);
}

// One run writes three kinds of message, a print, a logged warning and an error with its stack
// trace, and each must come out as one complete JSON object per line.
TEST_F(PlayerExecTest, JsonLogLinesParseAndCarryTheTag) {
    auto r = Exec(R"(print("said \"hi\"\tthere")
LuaLogger.LogWarning("careful")
UpdateBeat:Add(function() error("boom") end))",
                  {"--log-format", "json", "--tag", "bot-3", "--frames", "5", "--verbose"});
    // The error raised in the beat ends the run with 1, before the limit of 5 frames could end it
    // with 3.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::vector<nlohmann::json> lines;
    // Both streams are read because messages are split between them: print goes to stdout,
    // warnings and errors to stderr.
    for (const std::string* stream : {&r.out, &r.err}) {
        std::istringstream in(*stream);
        for (std::string line; std::getline(in, line);) {
            // With exceptions off, a line that is not JSON comes back as a discarded value instead
            // of throwing. ASSERT then ends the test there and shows the line, before anything is
            // looked up in it.
            auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
            ASSERT_FALSE(j.is_discarded()) << "not JSON: " << line;
            for (const char* key : {"time", "level", "tag", "source", "message", "stack"})
                EXPECT_TRUE(j.contains(key)) << key << " in " << line;
            EXPECT_EQ(j["tag"], "bot-3");
            lines.push_back(j);
        }
    }
    // Returns the first collected line whose message contains the text. Without a match it returns
    // a null value, whose fields are null too, so the comparisons below fail instead of passing by
    // accident.
    auto find = [&](const std::string& part) -> nlohmann::json {
        for (auto& j : lines)
            if (j["message"].get<std::string>().find(part) != std::string::npos) return j;
        return {};
    };
    // The quotes and the tab must survive the trip: Lua turns the escapes into real characters,
    // the log escapes them for JSON, and parsing must give the same characters back.
    EXPECT_EQ(find("said \"hi\"\tthere")["source"], "script");
    EXPECT_EQ(find("said")["level"], "info");
    EXPECT_EQ(find("careful")["level"], "warning");
    EXPECT_EQ(find("~GameManager was destroyed")["source"], "host");
    EXPECT_NE(find("boom")["message"].get<std::string>().find("stack traceback"), std::string::npos);

    // The host's information lines can be kept off the console; the scripts' stay.
    r = Exec("print('mine') Engine.Quit(0)", {"--quiet-host", "--tag", "b1", "--log-time"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("[b1] mine\n"), std::string::npos) << r.out;
    // The verbose run above shows a GameManager line from the host; with --quiet-host no such line
    // may appear, while the script's own print stays.
    EXPECT_EQ(r.out.find("GameManager"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("20", 0), 0u) << "the time comes first: " << r.out;
}

TEST_F(PlayerExecTest, ScriptArgumentsFromAFileStandardInputOrTheCommandLine) {
    // The script prints arg[0], the number of arguments and the arguments joined by "|", then
    // quits with that number. The exit code thus checks the count a second time.
    const std::string show = R"(print("args", arg[0], #arg, table.concat(arg, "|")) Engine.Quit(#arg))";
    const std::string file = dir.Write("show.lua", show);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string expected;
    };
    // Everything after "--" belongs to the script, even words that look like player options:
    // "one", "--frames" and "x y" arrive as three arguments, the last with its space intact. In
    // the second case --frames 9 is the player's, so the script counts 0. arg[0] tells where the
    // script came from: its path, "-" or "-e".
    const Case cases[] = {
        {{"exec", file, "--", "one", "--frames", "x y"}, "", 3, "args\t" + file + "\t3\tone|--frames|x y"},
        {{"--frames", "9", "exec", file}, "", 0, "args\t" + file + "\t0\t"},
        {{"exec", "-", "--", "a", "b"}, show, 2, "args\t-\t2\ta|b"},
        {{"exec", "-e", show, "--", "z"}, "", 1, "args\t-e\t1\tz"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kPlayer};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = RunProcess(argv, dir.Str(), c.input);
        EXPECT_EQ(r.exitCode, c.code) << c.expected << "\n" << r.err;
        // The added newline ties the match to the end of the line, so surplus arguments after the
        // expected ones would be noticed.
        EXPECT_NE(r.out.find(c.expected + "\n"), std::string::npos) << r.out;
    }
}

// A loopback port that accepts connections (the kernel completes them) and never answers.
class SilentServer {
public:
    // The address is zeroed, so bind asks for port 0 and the kernel picks a free one; getsockname
    // then reads back which. This keeps parallel test runs from colliding on a fixed number.
    SilentServer() {
        m_Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_Fd < 0 || bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_Fd, 64) != 0 ||
            getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_Port = ntohs(a.sin_port);
    }
    // The socket stays open as long as the object lives, so the object must outlast the player
    // that connects to it.
    ~SilentServer() { close(m_Fd); }
    int Port() const { return m_Port; }

private:
    int m_Fd = -1;
    int m_Port = 0;
};

// The script connects, sends one message and would quit with 0 on a reply with id 2. No reply ever
// comes, so only the limit can end the run, with 3.
TEST_F(PlayerExecTest, ABotWaitingOnASilentServerFailsAtTheLimitOnTheFixedClock) {
    SilentServer server;
    auto started = std::chrono::steady_clock::now();
    auto r = Exec(R"(
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = )" + std::to_string(server.Port()) + R"(
Network = { OnSocket = function(id, buffer)
  if id == 101 then
    print("connected")
    local b = Velmor.ByteBuffer.New()
    b:WriteShort(2) b:WriteString("bot")
    Velmor.LuaHelper.GetNetManager():SendMessage(b)
  elseif id == 2 then
    Engine.Quit(0)
  end
end }
Velmor.LuaHelper.GetNetManager():SendConnect()
)",
                  {"--seconds", "60"});
    // The limit is 60 seconds on the player's fixed clock, whereas this is real time. Staying
    // under 30 real seconds shows that the player did not wait the minute out.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.out.find("connected"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("limit reached at frame"), std::string::npos) << r.err;
    EXPECT_LT(wall, 30.0) << "waiting for a reply is no pending transfer: the fixed clock runs free";
}

TEST_F(PlayerExecTest, SigtermEndsTheFrameAndRunsTheNormalShutDown) {
    const std::string data = dir.Str() + "/data";
    const std::string marker = dir.Str() + "/unloaded.txt";
    // The marker's path is spliced in between two raw strings. The script prints "ready" once, at
    // frame 3 or later, which tells the test that the beat is running and Network.Unload is
    // defined.
    std::string path = dir.Write("game/stop.lua", R"(
Network = { Unload = function()
  local f = io.open(")" + marker + R"(", "w") f:write("unloaded") f:close()
end }
local said = false
UpdateBeat:Add(function()
  if not said and Engine.FrameCount() >= 3 then said = true print("ready") end
end)
)");
    for (int signal : {SIGTERM, SIGINT}) {
        // Without this the second round could pass on the file left by the first.
        std::filesystem::remove(marker);
        bool sent = false;
        auto r = RunProcess({kPlayer, "exec", path, "--data", data, "--realtime", "--timeout", "60", "--verbose"}, dir.Str(), "",
                            [&](pid_t pid, const std::string& out) {
                                // The output may still contain "ready" when the callback runs
                                // again; the flag makes sure that only one signal is sent per run.
                                if (!sent && out.find("ready\n") != std::string::npos) {
                                    sent = true;
                                    kill(pid, signal);
                                }
                            });
        EXPECT_TRUE(sent);
        // The shell's convention for a process ended by a signal: SIGTERM is 15 and gives 143,
        // SIGINT is 2 and gives 130.
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        EXPECT_TRUE(std::filesystem::exists(marker)) << "Network.Unload ran";
        EXPECT_NE(r.out.find("~GameManager was destroyed"), std::string::npos) << r.out;
        // These are the suffixes of SQLite's side files. A "-wal" file may remain but must be
        // empty, as its content belongs in the database by then; a "-journal" file may not remain
        // at all.
        for (const auto& e : std::filesystem::directory_iterator(data)) {
            const std::string name = e.path().filename().string();
            if (name.find("-wal") != std::string::npos) {
                EXPECT_EQ(e.file_size(), 0u) << name << ": the settings were checkpointed";
            }
            EXPECT_EQ(name.find("-journal"), std::string::npos) << name;
        }
    }
}

TEST_F(PlayerExecTest, WithoutDataEachRunGetsAFreshTemporaryFolder) {
    // On Android the scripts' data path lies inside the persistent data folder.
    const std::string script = dir.Write("where.lua", R"(print("data " .. Velmor.Util.DataPath) Engine.Quit(0))");
    // Cuts the path out of the printed line. For "data /tmp/x/y" at position 0 the newline is at
    // 13, so 13 - 0 - 5 = 8 characters are taken from position 5: "/tmp/x/y". Without the line it
    // returns an empty string.
    auto folderOf = [&](const ProcessResult& r) {
        auto at = r.out.find("data ");
        return at == std::string::npos ? std::string() : r.out.substr(at + 5, r.out.find('\n', at) - at - 5);
    };
    auto first = RunProcess({kPlayer, "exec", script, "--platform", "android"}, dir.Str());
    auto second = RunProcess({kPlayer, "exec", script, "--platform", "android"}, dir.Str());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string a = folderOf(first), b = folderOf(second);
    EXPECT_EQ(a.rfind(std::filesystem::temp_directory_path().string() + "/velmor-", 0), 0u) << first.out;
    EXPECT_NE(a, b) << "each run has its own folder";
    // The printed path is the scripts' data path, so the check looks one level up, at the folder
    // that contains it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(a).parent_path())) << "removed when the run ends";
    auto check = RunProcess({kPlayer, "--self-check"});
    EXPECT_NE(check.out.find("exec data:         a fresh folder"), std::string::npos) << check.out;
}

TEST_F(PlayerExecTest, FiftyParallelRunsShareOneDataFolder) {
    const std::string data = dir.Str() + "/shared";
    const std::string script = dir.Write("count.lua", R"(
UpdateBeat:Add(function() if Engine.FrameCount() >= 20 then Engine.Quit(0) end end))");
    std::vector<std::future<ProcessResult>> runs;
    // std::launch::async gives each run its own thread. With the default policy a run could be
    // deferred until get() and the fifty would no longer overlap.
    for (int i = 0; i < 50; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return RunProcess({kPlayer, "exec", script, "--data", data}); }));
    int passed = 0;
    // get() waits for each run in turn. ADD_FAILURE records a failed run with its output but does
    // not stop the loop, so every failing run is reported.
    for (auto& f : runs) {
        auto r = f.get();
        if (r.exitCode == 0) ++passed;
        else ADD_FAILURE() << r.exitCode << "\n" << r.err;
    }
    EXPECT_EQ(passed, 50);
}

} // namespace

TEST_F(PlayerExecTest, DumpUIIsWrittenWhenTheRunEndsAndAFailureToWriteItIsReported) {
    const std::string script = R"(
Engine.CreateObject("Label", Engine.CreateObject("Canvas"))
Main = { Start = function() end }
UpdateBeat:Add(function() if Engine.FrameCount() >= 3 then Engine.Quit(0) end end)
)";
    // Without a canvas component nothing is UI: the dump is written, and empty.
    auto r = Exec(script, {"--dump-ui", dir.Str() + "/ui.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A file that does not exist would read as empty as well, so the stream must be good before
    // the empty content proves anything.
    std::ifstream in(dir.Str() + "/ui.txt");
    EXPECT_TRUE(in.good());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");

    r = Exec(script, {"--dump-ui", dir.Str()}); // a folder
    EXPECT_EQ(r.exitCode, 0) << "a dump that cannot be written leaves the exit code alone";
    EXPECT_NE(r.err.find("velmor-player: cannot write the UI dump " + dir.Str()), std::string::npos) << r.err;
}

namespace velmor {
namespace {

// print always prints, as a plain interpreter's does; the console level filters the host's
// lines and the scripts' log calls only.
TEST(PlayerPrint, PrintsAtEveryConsoleLevel) {
    for (const char* level : {"info", "warning", "error", "none"}) {
        SCOPED_TRACE(level);
        auto r = test::RunProcess({test::kPlayer, "exec", "-e", "print('printed') LuaLogger.Log('logged')", "--log-level", level});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("printed"), std::string::npos) << r.out;
        // Two truth values are compared: "logged" must be there at level info and must be absent
        // at the other three. The level is made a std::string because comparing the bare pointers
        // would not compare the text.
        EXPECT_EQ(r.out.find("logged") != std::string::npos, std::string(level) == "info") << r.out;
    }
}

} // namespace
} // namespace velmor
