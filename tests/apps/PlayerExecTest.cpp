// velmor-player exec, run as a user runs it: a separate process, its exit code and output.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";

class PlayerExecTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    ProcessResult Exec(const std::string& script, std::vector<std::string> extra = {}) {
        std::string path = dir.Write("game/main.lua", script);
        std::vector<std::string> argv{kPlayer, "exec", path, "--data", dir.Str() + "/data", "--install", dir.Str() + "/install"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, dir.Str());
    }
};

TEST_F(PlayerExecTest, ScriptSeesTheHostAndQuitsWithItsCode) {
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
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_NE(r.out.find("json\t{\"n\":42}\ttrue"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("app\tVelmor\t0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("user\tbot-7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("started"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("call by name\t42\ttrue"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("network unloaded"), std::string::npos) << "the application's end unloads the network";
    EXPECT_EQ(r.err, "Warning: Lua function Main.Missing does not exist\n")
        << "only the missing function is worth a warning (no game package is booted)";
}

TEST_F(PlayerExecTest, ExitCodes) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> extra;
        int code;
        const char* stderrHas;
    };
    const Case cases[] = {
        {"limit reached", "x = 1", {"--frames", "3"}, 0, ""},
        {"error at load", "local t = nil\nprint(t.field)", {}, 1, "stack traceback:"},
        {"error in a beat", "UpdateBeat:Add(function() error('beat failed') end)", {"--frames", "10"}, 1, "beat failed"},
        {"syntax error", "this is not lua", {}, 1, "main.lua"},
        {"quit at once", "Engine.Quit(3)", {"--frames", "10"}, 3, ""},
    };
    for (const auto& c : cases) {
        auto r = Exec(c.script, c.extra);
        EXPECT_EQ(r.exitCode, c.code) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << c.name << "\n" << r.err;
    }
}

TEST_F(PlayerExecTest, MissingScriptAndBadOptions) {
    auto r = RunProcess({kPlayer, "exec", dir.Str() + "/nope.lua"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nope.lua"), std::string::npos);
    r = RunProcess({kPlayer, "exec", dir.Write("a.lua", ""), "--platform", "amiga"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("amiga"), std::string::npos);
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
    std::ifstream in(dir.Str() + "/ui.txt");
    EXPECT_TRUE(in.good());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");

    r = Exec(script, {"--dump-ui", dir.Str()}); // a folder
    EXPECT_EQ(r.exitCode, 0) << "a dump that cannot be written leaves the exit code alone";
    EXPECT_NE(r.err.find("velmor-player: cannot write the UI dump " + dir.Str()), std::string::npos) << r.err;
}
