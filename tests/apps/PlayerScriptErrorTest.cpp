// velmor-player run on a small game whose scripts raise an error in one kind of callback that
// the host catches: the run ends with exit 1 and the error on standard error; with
// --keep-going it runs on (the other callbacks still run) and ends with the count, exit 1.
#include <gtest/gtest.h>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;
// VELMOR_BINARY_DIR has to be defined as a string literal, because the path is joined to it by
// literal concatenation when the file is compiled.
const std::string kBundle = VELMOR_BINARY_DIR "/apps/velmor-bundle";

// The file path is relative to the game folder SetUp fills, so it has to match the name kPanel is
// written under there. The bundle and asset names are the ones the asset and panel cases in kMain
// pass to LoadPrefab; renaming one side alone breaks those cases.
const char* kBundles = R"({
  "bundles": [{"path": "widgets.bndl", "assets": [{"name": "WidgetsPanel", "file": "ui/WidgetsPanel.json", "kind": "template"}]}],
  "lua": "lua"
})";

const char* kPanel = R"({"root": {"name": "WidgetsPanel", "layer": "UI", "components": [{"type": "UIRectangle"}]}})";

// Each case raises one error, once, in its kind of callback; a second callback of the same
// kind (where there is one) and a beat 30 frames on (counted once nothing is pending) show that the run went on. The frame
// limit is far off: a run that neither stops at the error nor quits fails the test.
const char* kMain = R"lua(
Main = {}
local function boom(what) error(what .. " failed") end
local function ignore() end
local cases = {}

function cases.asset()
  local res = Velmor.LuaHelper.GetResManager()
  res:LoadPrefab("widgets", {"WidgetsPanel"}, function() boom("asset callback") end)
  res:LoadPrefab("widgets", {"WidgetsPanel"}, function() print("second asset callback ran") end)
end

function cases.panel()
  local panels = Velmor.LuaHelper.GetPanelManager()
  panels:CreatePanel("Widgets", Engine.CreateObject("Canvas"), {}, function(go)
    local ws = nil
    return ws.count -- attempt to index local 'ws' (a nil value)
  end)
  Velmor.LuaHelper.GetResManager():LoadPrefab("widgets", {"WidgetsPanel"}, function() print("second asset callback ran") end)
end

function cases.component()
  local panels = Velmor.LuaHelper.GetPanelManager()
  local panel = { OnDestroy = function() boom("component OnDestroy") end }
  panels:CreatePanel("Widgets", Engine.CreateObject("Canvas"), panel, function() panels:ClosePanel("Widgets") end)
end

function cases.ping()
  local gm = Velmor.LuaHelper.GetGameManager()
  gm:Ping("file:///no/such/file", function() boom("ping callback") end)
  gm:Ping("file:///no/such/file", function() print("second ping callback ran") end)
end

function cases.download()
  local gm = Velmor.LuaHelper.GetGameManager()
  HttpDownloader.New():Download("file:///no/such/file", gm, function() boom("download callback") end)
  HttpDownloader.New():Download("file:///no/such/file", gm, function() print("second download callback ran") end)
end

function cases.worker()
  -- The worker runs on its own thread, in wall time: the run ends once its reports are in.
  -- Its one current callback hears the reports of both jobs.
  local threads, calls = Engine.Find("GameManager"):GetComponent("ThreadManager"), 0
  Main.pending = function() return calls < 2 end
  local function report()
    calls = calls + 1
    if calls == 1 then boom("worker callback") end
    print("second worker callback ran")
  end
  threads:AddEvent({Key = "UpdateExtract", evParams = {1, "two", 3}}, report)
  threads:AddEvent({Key = "UpdateExtract", evParams = {1, "two", 3}}, report)
end

function cases.beat()
  local once = false
  UpdateBeat:Add(function() if not once then once = true boom("beat") end end)
end

function cases.routine()
  coroutine.start(function() coroutine.wait(0.1) boom("script routine") end)
end

function Main.Start()
  local frames = 0
  local quitting = false
  UpdateBeat:Add(function()
    if quitting or (Main.pending and Main.pending()) then return end
    frames = frames + 1
    if frames >= 30 then
      quitting = true
      print("the run went on")
      Engine.Quit(0)
    end
  end)
  cases[os.getenv("VELMOR_CASE")]()
end
)lua";

// SetUp builds a package from the three texts above, and Run plays it with one case chosen by
// name. The package is built once for a test and shared by its runs; the script reads its case
// from the environment, so no rebuild is needed between cases.
class PlayerScriptErrorTest : public ::testing::Test {
protected:
    // Holds the sources, the package and the player's data folder. It is a member so that all of
    // them outlast every run a test makes.
    velmor::test::TempDir dir;
    std::string package;

    // Writes the game's sources first, since the bundler reads them, then builds the desktop
    // package that Run starts.
    void SetUp() override {
        dir.Write("game/bundles.json", kBundles);
        dir.Write("game/ui/WidgetsPanel.json", kPanel);
        dir.Write("game/lua/Main.lua", kMain);
        package = dir.Str() + "/desktop";
        auto r = RunProcess({kBundle, "--source", dir.Str() + "/game", "--platform", "desktop", "--out", package});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a broken build shows up
        // as the bundler's own error output and not as a row of failed player runs.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The kind has to be a key of the cases table in kMain, because Main.Start looks it up and
    // calls the result; an unknown name would call nil and raise an error of its own. keepGoing
    // adds one flag and changes nothing else, so two runs of a kind differ only in that.
    ProcessResult Run(const std::string& kind, bool keepGoing) {
        // Going through env sets VELMOR_CASE for the child process alone and leaves the
        // environment of the test process as it was.
        std::vector<std::string> argv{"/usr/bin/env", "VELMOR_CASE=" + kind, kPlayer, "run", package, "--platform", "linux",
                                      "--data", dir.Str() + "/data", "--frames", "1000000"};
        if (keepGoing) argv.push_back("--keep-going");
        return RunProcess(argv, dir.Str());
    }
};

// Runs each of the eight kinds twice, first with the default behaviour and then with --keep-going,
// which makes sixteen player processes on one package.
TEST_F(PlayerScriptErrorTest, AScriptErrorInAnyCallbackFailsTheRunUnlessKeepGoing) {
    struct Case {
        const char* kind;
        const char* error;      // on standard error
        // For the panel kind this is the callback of a plain LoadPrefab made after CreatePanel,
        // which is why its text speaks of an asset callback.
        const char* laterCall;  // a second callback of the kind, "" when there is none
    } const cases[] = {
        {"asset", "asset callback failed", "second asset callback ran"},
        {"panel", "attempt to index local 'ws' (a nil value)", "second asset callback ran"},
        {"component", "component OnDestroy failed", ""},
        {"ping", "ping callback failed", "second ping callback ran"},
        {"download", "download callback failed", "second download callback ran"},
        {"worker", "worker callback failed", "second worker callback ran"},
        {"beat", "beat failed", ""},
        {"routine", "script routine failed", ""},
    };
    for (const auto& c : cases) {
        // Adds the kind to each failure message below. The checks are EXPECTs, so one failing kind
        // does not keep the later ones from running.
        SCOPED_TRACE(c.kind);
        auto stopped = Run(c.kind, false);
        EXPECT_EQ(stopped.exitCode, 1) << stopped.out << stopped.err;
        EXPECT_NE(stopped.err.find(c.error), std::string::npos) << stopped.err;
        EXPECT_NE(stopped.err.find("velmor-player: the run stopped at an error"), std::string::npos) << stopped.err;
        // The script prints this line only after 30 counted frames, so finding it here would mean
        // that frames went on after the error.
        EXPECT_EQ(stopped.out.find("the run went on"), std::string::npos) << stopped.out;

        auto kept = Run(c.kind, true);
        // The script itself ends this run with Engine.Quit(0), so the 1 can only come from the
        // error that was counted on the way.
        EXPECT_EQ(kept.exitCode, 1) << kept.out << kept.err;
        EXPECT_NE(kept.err.find(c.error), std::string::npos) << kept.err;
        EXPECT_NE(kept.out.find("the run went on"), std::string::npos) << kept.out << kept.err;
        // The first character of "" is its terminator, so kinds without a second callback skip the
        // check; searching for an empty string would succeed on any output and prove nothing.
        if (*c.laterCall) {
            EXPECT_NE(kept.out.find(c.laterCall), std::string::npos) << kept.out;
        }
        // The count is exactly one because each case raises once: the beat case guards itself with
        // a flag, and the worker case fails only on its first report.
        EXPECT_NE(kept.err.find("velmor-player: 1 error in the run"), std::string::npos) << kept.err;
    }
}

// Uses the asset case with logging off, so the report has to reach standard error by a way that
// does not depend on the log level. The 300 frames leave ample room for the 30 after which the
// script quits by itself.
TEST_F(PlayerScriptErrorTest, WithoutConsoleTheReportIsPrintedAndQuitZeroStillFails) {
    auto r = RunProcess({"/usr/bin/env", "VELMOR_CASE=asset", kPlayer, "run", package, "--platform", "linux", "--data",
                         dir.Str() + "/data", "--frames", "300", "--log-level", "none", "--keep-going"},
                        dir.Str());
    EXPECT_EQ(r.exitCode, 1) << "Engine.Quit(0) after an error: " << r.out << r.err;
    // The script asks for "widgets", while the report names the bundle file with its extension.
    EXPECT_NE(r.err.find("ResourceManager callback for widgets.bndl failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stack traceback:"), std::string::npos) << r.err;
}

} // namespace
