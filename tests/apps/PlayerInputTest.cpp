// velmor-player --record-input and --input: a run driven by a script is recorded and
// replayed without the driving part, giving the same calls; a bad input file stops the run
// before its first frame.
#include <gtest/gtest.h>

#include <sstream>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Two objects with pointer-event bridges that print what they get.
const char* kScene = R"(
root = Engine.CreateObject("Root")
a = Engine.CreateObject("A", root)
b = Engine.CreateObject("B", root)
for _, o in ipairs({a, b}) do
  local l = LuaEventTriggerListener.Get(o)
  l.onPress = function(x, down) print("press", x.name, tostring(down), Engine.FrameCount()) end
  l.onClick = function(x) print("click", x.name, Engine.FrameCount()) end
  l.onLongPress = function(x) print("long", x.name, Engine.FrameCount()) end
end
)";

// Runs of one test share the folder, which lets a file recorded by the first run be read by the
// second.
class PlayerInputTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // scene.lua is written beside the script on every call, so the driving and the replaying
    // script load the same objects with dofile.
    ProcessResult Exec(const std::string& name, const std::string& script, std::vector<std::string> extra) {
        dir.Write("game/scene.lua", kScene);
        std::string path = dir.Write("game/" + name, script);
        std::vector<std::string> argv{kPlayer, "exec", path, "--data", dir.Str() + "/data", "--install", dir.Str() + "/install"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, dir.Str());
    }
    // Keeps only the lines printed by the scene's listeners and drops the rest of the output. The
    // lines carry the frame number, so comparing two results compares the timing of the calls as
    // well as their order.
    static std::string Calls(const std::string& out) {
        std::istringstream in(out);
        std::string line, calls;
        while (std::getline(in, line))
            if (line.rfind("press", 0) == 0 || line.rfind("click", 0) == 0 || line.rfind("long", 0) == 0) calls += line + "\n";
        return calls;
    }
};

TEST_F(PlayerInputTest, ARecordedRunReplaysWithoutItsDriver) {
    const std::string rec = dir.Str() + "/run.jsonl";
    auto first = Exec("drive.lua", R"(
dofile("scene.lua")
Input.TapObject(a)
UpdateBeat:Add(function()
  local f = Engine.FrameCount()
  if f == 10 then Input.HoldObject(b, 0.6) end
  if f == 20 then Input.Tap(5, 5) end
  if f == 30 then Input.TapObject(b); Input.TapObject(a, 2) end
end)
)",
                      {"--frames", "90", "--record-input", rec});
    // Neither script quits by itself; both runs last until their 90 frames are used up, which
    // gives 3.
    ASSERT_EQ(first.exitCode, 3) << first.err;
    auto second = Exec("replay.lua", "dofile(\"scene.lua\")", {"--frames", "90", "--input", rec});
    ASSERT_EQ(second.exitCode, 3) << second.err;
    // The recorded calls are first checked for a long press on B and a click on A. Otherwise two
    // runs that printed nothing would count as equal.
    std::string calls = Calls(first.out);
    EXPECT_NE(calls.find("long\tB"), std::string::npos) << calls;
    EXPECT_NE(calls.find("click\tA"), std::string::npos) << calls;
    EXPECT_EQ(Calls(second.out), calls);
}

TEST_F(PlayerInputTest, AMalformedLineStopsTheRunBeforeItsFirstFrame) {
    std::string in = dir.Write("in.jsonl", "{\"frame\":3,\"event\":\"press\",\"x\":1,\"y\":2}\n{\"frame\":4,\"event\":\"lift\"}\n");
    auto r = Exec("main.lua", "print('ran a frame')", {"--frames", "5", "--input", in});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "velmor-player: " + in + ":2: unknown event \"lift\" (press, move, release or scroll)\n");
    // The script prints while it is loaded, so the missing text shows that it was not even
    // started.
    EXPECT_EQ(r.out.find("ran a frame"), std::string::npos);
}

} // namespace
