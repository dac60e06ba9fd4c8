// The player as a plain LuaJIT interpreter and busted would behave: where require looks, the
// main chunk's arguments, os.exit, print, and a console that shows only what scripts print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/PlayerPath.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Runs the player as a child process on small Lua snippets and holds its exit code, standard
// output and standard error against what a command-line interpreter or busted would give. The
// fixture owns one temporary folder per test; Player puts the binary's path before the arguments
// and starts it there or in a subfolder, so that relative module paths and spec folders resolve
// against files the test laid out. Those files must be on disk before the run that reads them.
// Module search and script ending are tables of cases walked by a loop; the other tests spell out
// their runs and checks one by one.
class PlayerLuaConventionsTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // `cwd` is relative to the temporary folder, and empty means that folder itself. A subfolder
    // has to exist before the call.
    ProcessResult Player(std::vector<std::string> args, const std::string& cwd = {}) {
        args.insert(args.begin(), kPlayer);
        return RunProcess(args, cwd.empty() ? dir.Str() : dir.Str() + "/" + cwd);
    }
};

// Each case lays out files, runs the player in `cwd` and expects `printed` on standard output.
// dkjson is a system module (Debian's lua-dkjson, which busted needs): a project copy shadows it.
TEST_F(PlayerLuaConventionsTest, ModuleSearchAsLuaJITAndBustedDoIt) {
    // `args` leaves out the player's path, and its first entry (exec or test) also decides which
    // stream is searched for `printed`.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> args;
        std::string printed;
    };
    // MODULE is a placeholder that specFor fills in. The spec prints the module's `where` field,
    // which tells which copy was loaded.
    const std::string spec = "describe('m', function() it('loads', function() print(require(MODULE).where) end) end)";
    auto specFor = [&](const std::string& module) {
        std::string s = spec;
        // The 6 is the length of MODULE, and the quotes come with the name: specFor("pl") yields
        // require('pl').where.
        return s.replace(s.find("MODULE"), 6, "'" + module + "'");
    };
    // Each laid-out module returns a `where` naming its place, so the printed word proves which
    // search path won. A copy from elsewhere without that field could not print it.
    const Case cases[] = {
        {"package.path as the script leaves it",
         {{"lib/mylib.lua", "return { where = 'lib' }"}},
         {"exec", "-e", "package.path = './lib/?.lua;' .. package.path print(require('mylib').where) Engine.Quit(0)"},
         "lib\n"},
        {"?/init.lua",
         {{"pkgs/pkg/init.lua", "return { where = 'init' }"}},
         {"exec", "-e", "package.path = './pkgs/?/init.lua;' .. package.path print(require('pkg').where) Engine.Quit(0)"},
         "init\n"},
        {"the script's folder before a system copy",
         {{"game/dkjson.lua", "return { where = 'beside' }"}, {"game/main.lua", "print(require('dkjson').where) Engine.Quit(0)"}},
         {"exec", "game/main.lua"},
         "beside\n"},
        {"system modules and LuaJIT's tools",
         {},
         {"exec", "-e", "print(require('dkjson').version, type(require('jit.v').on), type(require('pl.stringx').split), "
                        "require('socket')._VERSION ~= nil) Engine.Quit(0)"},
         "dkjson 2.6\tfunction\tfunction\ttrue\n"},
        {"busted's default lpath (./src)",
         {{"src/dkjson.lua", "return { where = 'src' }"}, {"spec/m_spec.lua", specFor("dkjson")}},
         {"test"},
         "src\n"},
        {"a .busted file's lpath",
         {{".busted", "return { default = { lpath = './lua/?.lua;./lua/?/init.lua' } }"},
          {"lua/pl/init.lua", "return { where = 'project' }"},
          {"spec/m_spec.lua", specFor("pl")}},
         {"test"},
         "project\n"},
        {"--lpath",
         {{"mods/thing.lua", "return { where = 'mods' }"}, {"spec/m_spec.lua", specFor("thing")}},
         {"test", "--", "--lpath=./mods/?.lua"},
         "mods\n"},
        {"-C DIR: its spec folder and its modules",
         {{"proj/thing.lua", "return { where = 'proj' }"}, {"proj/spec/m_spec.lua", specFor("thing")}},
         {"test", "--", "-C", "proj"},
         "proj\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case (case1, case2, ...) keeps one case's modules out of the next one's
        // search.
        const std::string folder = "case" + std::to_string(++n);
        for (const auto& [path, text] : c.files) dir.Write(folder + "/" + path, text);
        // The case without files has had no folder made by dir.Write, yet the player is to start
        // in it. For the other cases this call finds the folder there and does nothing.
        std::filesystem::create_directories(dir.Path() / folder);
        std::vector<std::string> args = c.args;
        // The report options go right after "test", ahead of any "--": {"test", "--", "-C",
        // "proj"} becomes {"test", "-o", "TAP", "--", "-C", "proj"}.
        if (args[0] == "test") args.insert(args.begin() + 1, {"-o", "TAP"});
        auto r = Player(args, folder);
        // busted's report is on standard output, the spec's print on standard error.
        const std::string& printed = args[0] == "test" ? r.err : r.out;
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
}

TEST_F(PlayerLuaConventionsTest, ArgumentsPrintAndExitAsAnInterpreter) {
    // Lua cuts `...` to its first value when it is not last in a list, so the two arguments print
    // as the count 2 and then "one" alone. arg[0] is the -e itself and arg[2] is "two". The
    // doubled backslash hands Lua the escape \0, which makes a real zero byte.
    auto r = Player({"exec", "-e", "print(select('#', ...), ..., arg[-1] ~= nil, arg[0], arg[2]) print('a\\0b', 1.5) Engine.Quit(0)",
                     "--", "one", "two"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    using namespace std::string_literals;
    // The s suffix makes a std::string with its full length. A plain literal would end at the zero
    // byte and lose the rest of the expected text.
    EXPECT_EQ(r.out, "2\tone\ttrue\t-e\ttwo\na\0b\t1.5\n"s) << "the first of ... in the middle of a list";
    EXPECT_EQ(r.err, "");

    // os.exit ends the run with the shut-down (Network.Unload) and removes the fresh data folder,
    // even from inside a pcall.
    const std::string tmp = dir.Str() + "/tmp";
    // A TMPDIR used by this run alone shows whatever the run leaves behind, so it can be required
    // to be empty afterwards.
    std::filesystem::create_directories(tmp);
    const std::string marker = dir.Str() + "/unloaded";
    const std::string script = dir.Write("exit.lua", R"(
Network = { Unload = function() local f = io.open(")" + marker + R"(", "w") f:write("x") f:close() end }
print("data", Velmor.Util.DataPath ~= nil)
pcall(os.exit, 4)
print("after the exit")
)");
    // Goes round Player, which always puts the player first: env has to come first to set TMPDIR
    // for this child alone.
    r = RunProcess({"/usr/bin/env", "TMPDIR=" + tmp, kPlayer, "exec", script}, dir.Str());
    EXPECT_EQ(r.exitCode, 4) << r.err;
    // If os.exit were an ordinary Lua error, the pcall would swallow it and this line would be
    // printed.
    EXPECT_EQ(r.out.find("after the exit"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the shut-down ran";
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the temporary data folder is gone";
    EXPECT_EQ(r.err, "") << "an exit is no error";

    // Exit codes outside 0..255 never become a success.
    struct Code {
        std::string call;
        int code;
    };
    // A process exit status keeps only eight bits, so 256 would wrap to 0 and look like success,
    // 1000 would become 232 and -1 would become 255. Such codes are expected to end in 1 instead,
    // while 255 passes unchanged.
    for (const Code& c : {Code{"Engine.Quit(256)", 1}, Code{"Engine.Quit(1000)", 1}, Code{"os.exit(256)", 1},
                          Code{"Engine.Quit(-1)", 1}, Code{"os.exit(true)", 0}, Code{"os.exit(false)", 1},
                          Code{"os.exit(255)", 255}, Code{"os.exit()", 0}}) {
        r = Player({"exec", "-e", c.call});
        EXPECT_EQ(r.exitCode, c.code) << c.call << ": " << r.err;
        // os.exit(false) also gives 1, but as a valid way to report failure, so no range message
        // is expected for it.
        if (c.code == 1 && c.call.find("false") == std::string::npos) {
            EXPECT_NE(r.err.find("an exit code is a whole number in 0..255"), std::string::npos) << r.err;
        }
    }
}

TEST_F(PlayerLuaConventionsTest, TheConsoleShowsOnlyWhatTheScriptPrints) {
    auto r = Player({"exec", "-e", "print('only this') Engine.Quit(0)"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "only this\n");
    EXPECT_EQ(r.err, "") << "no Network table: nothing to unload, nothing to warn of";

    // The host's lines show on request, and still reach the log files without it.
    for (const char* option : {"--verbose", "--log-level=info"}) {
        r = Player({"exec", "-e", "Engine.Quit(0)", option});
        EXPECT_NE(r.out.find("~GameManager was destroyed"), std::string::npos) << option << r.out;
    }
    // No console option here, so the lines found below reached the log without being asked for.
    // The data folder is named because a fresh one is removed at exit, and the log with it.
    r = Player({"exec", "-e", "Engine.Quit(0)", "--data", dir.Str() + "/data"});
    std::ifstream file(dir.Str() + "/data/logfile0.txt");
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string logs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(logs.find("~GameManager was destroyed"), std::string::npos) << "the log files keep every line";
    EXPECT_NE(logs.find("Network.Unload does not exist"), std::string::npos);

    // A Network table without Unload is worth the warning.
    r = Player({"exec", "-e", "Network = {} Engine.Quit(0)"});
    // The same text that went only to the log without a Network table. The whole stream is
    // compared, so a second line of any kind fails.
    EXPECT_EQ(r.err, "Warning: Lua function Network.Unload does not exist\n");
}

TEST_F(PlayerLuaConventionsTest, ABustedFileThatDoesNotParseNamesItsLine) {
    dir.Write(".busted", "return {\n  default = { lpath = './lua/?.lua' }\n");
    // A valid spec, so that the failure can only come from the .busted file.
    dir.Write("spec/x_spec.lua", "describe('x', function() it('y', function() end) end)");
    auto r = Player({"test"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(".busted:3:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no report of a run that never started";
}

// A script that leaves nothing to run later ends after its frame with exit 0; one that leaves
// something runs until it is gone (or to its limit).
TEST_F(PlayerLuaConventionsTest, AScriptThatIsDoneEnds) {
    struct Case {
        const char* script;
        int code;
        const char* printed;
    };
    // The self-clearing listener counts n to 3 and empties UpdateBeat; nothing is left, so the run
    // ends with 0. The last two cases never run dry and are stopped by the frame limit, which
    // exits with 3.
    const Case cases[] = {
        {"print('done')", 0, "done\n"},
        {"coroutine.start(function() coroutine.wait(0.5) print('waited') end)", 0, "waited\n"},
        {"local n = 0 UpdateBeat:Add(function() n = n + 1 if n == 3 then UpdateBeat:Clear() print('cleared') end end)", 0,
         "cleared\n"},
        {"UpdateBeat:Add(function() end)", 3, ""},
        {"coroutine.start(function() while true do coroutine.step() end end)", 3, ""},
    };
    for (const Case& c : cases) {
        // The limit of 200 frames is what ends the endless scripts, and it leaves the half-second
        // wait room to finish.
        auto r = Player({"exec", "-e", c.script, "--frames", "200"});
        EXPECT_EQ(r.exitCode, c.code) << c.script << ": " << r.err;
        EXPECT_EQ(r.out, c.printed) << c.script;
    }
}

} // namespace
