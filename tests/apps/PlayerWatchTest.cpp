// velmor-player --watch: scripts reloaded in place while the game runs, assets rebuilt into
// the next panel, and the run going on through broken edits and a folder that disappears.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using velmor::test::RunProcess;

using velmor::test::kPlayer;
// Edits a game's files while the player runs it with --watch, then checks from the output that the
// change took effect or was refused without stopping the game. Each edit is made in the callback
// that receives the child's output, and is triggered by a line the game printed, so edits follow
// the game's real progress and not a guessed delay. Since the callback sees earlier output again,
// a step number or flag keeps an edit from being repeated. The last edit makes the script quit
// with 0, so a reload that never happens shows up as a wrong exit code at the time-out.
const std::string kDemo = VELMOR_SOURCE_DIR "/examples/demo";

// Separates a broken save from the good one that follows. Without the gap the watcher could see
// only the final content, and the message about the broken version would never be printed.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// Writes through a temporary file and a rename, as many editors save.
void Save(const std::string& path, const std::string& text) {
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before the rename puts it in place. The watcher therefore never
    // finds a half-written file under the real name.
    std::ofstream(path + ".tmp") << text;
    fs::rename(path + ".tmp", path);
}

std::string CounterModule(const std::string& body) {
    return "local Counter = { count = 0 }\nfunction Counter.Value() " + body + " end\nreturn Counter\n";
}

// A game whose update asks a module (held in a local) for a value and prints each new one.
std::string MainScript(const std::string& onReload) {
    // The module is fetched once into a local, so new code is seen only if the reload changes that
    // same table. The value is printed just when it differs from the last one, together with the
    // number of updates so far. The argument becomes the prefix of the line that OnReload prints,
    // which tells the old entry script from the new one.
    return R"(local Counter = require "game.Counter"
Main = {}
Network = { Unload = function() end }
local last
function Main.Start()
  UpdateBeat:Add(function()
    Counter.count = Counter.count + 1
    local v = Counter.Value()
    if v ~= last then print("value " .. v .. " after " .. Counter.count) last = v end
    if v == "quit" then Engine.Quit(0) end
  end)
end
function Main.OnReload(files) print(")" + onReload + R"( " .. table.concat(files, ",")) end
)";
}

void WriteCounterGame(const velmor::test::TempDir& dir) {
    // With no bundles to build, this game tests script reloading alone.
    dir.Write("game/bundles.json", R"({"bundles": [], "lua": "lua"})");
    dir.Write("game/lua/game/Counter.lua", CounterModule("return 'one'"));
    dir.Write("game/lua/Main.lua", MainScript("OnReload"));
}

TEST(PlayerWatchTest, AChangedModuleReloadsInPlaceAndABrokenOneLeavesTheOldCodeRunning) {
    velmor::test::TempDir dir;
    WriteCounterGame(dir);
    const std::string counter = dir.Str() + "/game/lua/game/Counter.lua";
    int step = 0;
    // The 30 seconds are a backstop: if an expected line never comes, the run ends by itself and
    // the exit code check fails instead of the test hanging.
    auto r = RunProcess({kPlayer, "run", dir.Str() + "/game", "--watch", "--realtime", "--timeout", "30", "--quiet-host", "--data",
                         dir.Str() + "/data"},
                        dir.Str(), {}, [&](pid_t, const std::string& out) {
                            if (step == 0 && out.find("value one") != std::string::npos) {
                                step = 1;
                                Save(counter, CounterModule("return ("));
                                Pause();
                                Save(counter, CounterModule("return 'two'"));
                            } else if (step == 1 && out.find("value two") != std::string::npos) {
                                // The entry file reloads too; its global table stays Main.
                                step = 2;
                                // Only the text in OnReload changes. Seeing the new prefix with
                                // Main.lua in the list proves that the hook called after the
                                // reload is already the new one.
                                Save(dir.Str() + "/game/lua/Main.lua", MainScript("NewOnReload"));
                            } else if (step == 2 && out.find("NewOnReload Main.lua") != std::string::npos) {
                                step = 3;
                                // The game quits only when it reads this value, so exit 0 means
                                // that modules still reload after the entry file has been
                                // replaced.
                                Save(counter, CounterModule("return 'quit'"));
                            }
                        });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // (Lua shortens a long chunk name in its messages, as in tracebacks.)
    EXPECT_NE(r.err.find("velmor-player: game/Counter.lua not reloaded: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Counter.lua:2: unexpected symbol near 'end' (the old code runs on)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velmor-player: reloaded game/Counter.lua\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("OnReload game/Counter.lua"), std::string::npos) << r.out;
    // The module table stayed the one Main holds, with its count: the old code ran on through
    // the broken save, and the new function sees the old state.
    const size_t two = r.out.find("value two after ");
    ASSERT_NE(two, std::string::npos) << r.out;
    // "value two after " is 16 characters long, so the number starts there. A fresh table would
    // start at 0 and be raised to 1 before its first value was read, so a count above 1 shows that
    // the old table survived.
    EXPECT_GT(std::stoi(r.out.substr(two + 16)), 1) << r.out;
    EXPECT_NE(r.out.find("value quit"), std::string::npos);
    EXPECT_NE(r.out.find("NewOnReload game/Counter.lua"), std::string::npos) << r.out;
}

TEST(PlayerWatchTest, AChangedTemplateIsBuiltIntoTheNextPanel) {
    velmor::test::TempDir dir;
    // The test edits a template, so it works on a copy and leaves the source tree as it was.
    fs::copy(kDemo, dir.Str() + "/demo", fs::copy_options::recursive);
    // A panel already open keeps its title, so the script closes it on every tenth frame and opens
    // it again five frames later: closed at 10, opened at 15, closed at 20. The title is printed
    // only when it changes, and the new one ends the run.
    const std::string bot = dir.Write("bot.lua", R"(
local panels = Velmor.LuaHelper.GetPanelManager()
local canvas = Engine.CreateObject("Canvas")
local frames, seen = 0, nil
local function open()
  panels:CreatePanel("Shop", canvas, {}, function(panel)
    local title = panel:Find("Window"):Find("Title"):GetComponent("Text").text
    if title ~= seen then print("title " .. title) seen = title end
    if title == "Reloaded shop" then Engine.Quit(0) end
  end)
end
open()
UpdateBeat:Add(function()
  frames = frames + 1
  if frames % 10 == 0 then panels:ClosePanel("Shop") end
  if frames % 10 == 5 then open() end
end)
)");
    const std::string panel = dir.Str() + "/demo/ui/ShopPanel.json";
    std::ifstream in(panel);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string changed = original;
    // "Velmor shop" has 11 characters. If the demo's title is ever changed, find returns npos and
    // replace throws, so the test stops here instead of saving an unchanged file.
    changed.replace(changed.find("Velmor shop"), 11, "Reloaded shop");
    bool edited = false;
    auto r = RunProcess({kPlayer, "exec", bot, "--source", dir.Str() + "/demo", "--watch", "--realtime", "--timeout", "30",
                         "--quiet-host"},
                        dir.Str(), {}, [&](pid_t, const std::string& out) {
                            if (edited || out.find("title Velmor shop") == std::string::npos) return;
                            edited = true;
                            Save(panel, "{ not json");
                            Pause();
                            Save(panel, changed);
                        });
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("title Reloaded shop"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("velmor-player: not rebuilt after ui/ShopPanel.json changed: " + panel), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(the last good build stays)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velmor-player: rebuilt shop.bndl after ui/ShopPanel.json changed"), std::string::npos) << r.err;
}

TEST(PlayerWatchTest, AWatchedFolderThatDisappearsEndsTheWatchNotTheGame) {
    velmor::test::TempDir dir;
    WriteCounterGame(dir);
    auto r = RunProcess({kPlayer, "run", dir.Str() + "/game", "--watch", "--realtime", "--seconds", "2", "--quiet-host", "--data",
                         dir.Str() + "/data"},
                        dir.Str(), {}, [&](pid_t, const std::string& out) {
                            // The folder goes only after the first value is printed, when the
                            // scripts are already loaded. The text stays in the output, so the
                            // exists check keeps later calls from removing it again.
                            if (out.find("value one") != std::string::npos && fs::exists(dir.Str() + "/game")) fs::remove_all(dir.Str() + "/game");
                        });
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err; // the game ran on to its limit
    EXPECT_NE(r.err.find("velmor-player: the watched folder " + dir.Str() + "/game is gone; --watch stops watching it (the game goes on)"),
              std::string::npos)
        << r.err;
}

TEST(PlayerWatchTest, WatchNeedsSomethingToWatch) {
    velmor::test::TempDir dir;
    // This folder holds a file but no bundles.json, so it does not count as a source folder and
    // --watch has to be refused.
    dir.Write("pkg/AppAssets/files2.txt", "");
    struct Case {
        std::vector<std::string> argv;
        const char* says;
    };
    const Case cases[] = {
        {{kPlayer, "run", dir.Str() + "/pkg", "--watch"}, "--watch needs a game's source folder (run DIR, where DIR holds bundles.json)"},
        {{kPlayer, "exec", "-e", "Engine.Quit(0)", "--watch"}, "--watch needs a script file or --source DIR to watch"},
        {{kPlayer, "test", "--watch"}, "work with run and exec"},
    };
    for (const auto& c : cases) {
        auto r = RunProcess(c.argv, dir.Str());
        // Exit 2 marks a refused command line, as opposed to 3 for a limit reached.
        EXPECT_EQ(r.exitCode, 2) << c.says << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
