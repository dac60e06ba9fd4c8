// velmor-player run DIR and --source DIR: a game's source folder built as velmor-bundle builds
// it, with the builder's checks and messages, and run without a package on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::RunProcess;

using velmor::test::kPlayer;
const std::string kBundle = VELMOR_BINARY_DIR "/apps/velmor-bundle";
const std::string kDemo = VELMOR_SOURCE_DIR "/examples/demo";

// The text after "program: " on the first line of standard error.
std::string Message(const std::string& err, const std::string& program) {
    size_t at = err.find(program + ": ");
    if (at == std::string::npos) return "(no message) " + err;
    at += program.size() + 2;
    return err.substr(at, err.find('\n', at) - at);
}

TEST(PlayerSourceTest, TheDemoRunsFromItsSourceFolderAndLeavesItClean) {
    velmor::test::TempDir dir;
    auto r = RunProcess({kPlayer, "run", kDemo, "--data", dir.Str() + "/data", "--frames", "600"}, dir.Str());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* line : {"[demo] panel built: ShopPanel under Canvas", "[demo] asset request served", "[demo] done"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // Tracebacks and reloads name the files being edited: the scripts come from the source.
    EXPECT_FALSE(std::filesystem::exists(kDemo + "/AppAssets"));
    // The same on the Android profile, where scripts come from the built Lua bundles.
    auto android = RunProcess({kPlayer, "run", kDemo, "--platform", "android", "--data", dir.Str() + "/data2", "--frames", "600"},
                              dir.Str());
    EXPECT_EQ(android.exitCode, 0) << android.out << android.err;
    EXPECT_NE(android.out.find("[demo] done"), std::string::npos) << android.out;
}

TEST(PlayerSourceTest, BadSourceFoldersSayWhatIsWrong) {
    velmor::test::TempDir dir;
    // A folder that is neither a source folder nor a package says what it expected.
    dir.Write("empty/readme.txt", "nothing here");
    auto empty = RunProcess({kPlayer, "run", "."}, dir.Str() + "/empty");
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("'.' is neither a game's source folder (it has no bundles.json) nor a built package"),
              std::string::npos)
        << empty.err;
    // A broken source fails with the builder's own message, before any frame.
    struct Case {
        const char* name;
        const char* buildFile;
    };
    const Case cases[] = {
        {"missing asset", R"({"bundles":[{"path":"x.bndl","assets":[{"file":"nope.png","kind":"texture"}]}]})"},
        {"bad json", R"({"bundles": [)"},
        {"bad template", R"({"bundles":[{"path":"ui.bndl","assets":[{"name":"P","file":"p.json","kind":"template"}]}]})"},
    };
    dir.Write("broken/p.json", R"({"name": 5})");
    for (const auto& c : cases) {
        dir.Write("broken/bundles.json", c.buildFile);
        auto builder = RunProcess({kBundle, "--source", dir.Str() + "/broken", "--out", dir.Str() + "/out"});
        auto player = RunProcess({kPlayer, "run", dir.Str() + "/broken", "--data", dir.Str() + "/data"});
        EXPECT_EQ(builder.exitCode, 1) << c.name;
        EXPECT_EQ(player.exitCode, 1) << c.name << player.err;
        EXPECT_EQ(Message(player.err, "velmor-player"), Message(builder.err, "velmor-bundle")) << c.name;
        auto exec = RunProcess({kPlayer, "exec", "-e", "Engine.Quit(0)", "--source", dir.Str() + "/broken"});
        EXPECT_EQ(exec.exitCode, 1) << c.name;
        EXPECT_EQ(Message(exec.err, "velmor-player"), Message(builder.err, "velmor-bundle")) << c.name;
    }
    auto notSource = RunProcess({kPlayer, "exec", "-e", "Engine.Quit(0)", "--source", dir.Str() + "/empty"});
    EXPECT_EQ(notSource.exitCode, 1);
    EXPECT_NE(notSource.err.find("not a game's source folder (it has no bundles.json)"), std::string::npos) << notSource.err;
}

// A bot or a test opens the game's panels from its source folder with no set-up step.
TEST(PlayerSourceTest, ExecAndTestLoadPanelsFromASourceFolder) {
    velmor::test::TempDir dir;
    const std::string bot = dir.Write("bot.lua", R"(
require "game.Demo"
local canvas = Engine.CreateObject("Canvas")
Velmor.LuaHelper.GetPanelManager():CreatePanel("Shop", canvas, require "game.ShopPanel", function(panel)
  print("panel built: " .. panel.name .. " under " .. panel.parent.name)
  Engine.Quit(0)
end)
)");
    auto r = RunProcess({kPlayer, "exec", bot, "--source", kDemo, "--frames", "120", "--dump-ui", dir.Str() + "/ui.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("panel built: ShopPanel under Canvas"), std::string::npos) << r.out;

    dir.Write("spec/panel_spec.lua", R"(
describe("the shop", function()
  it("opens from the source folder", function()
    require "game.Demo"
    local built
    Velmor.LuaHelper.GetPanelManager():CreatePanel("Shop", Engine.CreateObject("Canvas"), require "game.ShopPanel",
      function(panel) built = panel end)
    assert.is_true(Test.Until(function() return built ~= nil end, 2))
    assert.are.equal("ShopPanel", built.name)
  end)
end)
)");
    auto t = RunProcess({kPlayer, "test", "spec", "--source", kDemo, "--quiet-host"}, dir.Str());
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    EXPECT_NE(t.out.find("1 success"), std::string::npos) << t.out;
}

} // namespace
