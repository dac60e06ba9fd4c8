// velmor-player opens its drawing, sound and web libraries on first use: a run that needs none
// of them maps none, and the first use later in a run works as at start. The script looks at
// its own process's memory map to tell.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/HttpTestServer.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Lua: mapped("libcurl") tells whether a library of that name is in the process.
const std::string kMapped = R"(
local function mapped(name)
  for line in io.lines("/proc/self/maps") do
    if line:find("/" .. name, 1, true) then return true end
  end
  return false
end
)";

class PlayerLazyLibrariesTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    velmor::test::ProcessResult Exec(const std::string& script, std::vector<std::string> extra = {}) {
        std::string path = dir.Write("main.lua", kMapped + script);
        std::vector<std::string> argv{kPlayer, "exec", path, "--data", dir.Str() + "/data", "--frames", "600"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, dir.Str());
    }
};

TEST_F(PlayerLazyLibrariesTest, ARunThatNeedsThemMapsNoneOfThem) {
    auto r = Exec(R"(
for _, name in ipairs({"libcurl", "libssl", "libEGL", "libGLESv2", "libsndfile", "libfreetype", "libharfbuzz"}) do
  if mapped(name) then print("mapped " .. name) end
end
Engine.Quit(0)
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("mapped "), std::string::npos) << r.out;
}

TEST_F(PlayerLazyLibrariesTest, TheFirstWebTransferLoadsTheWebLibraryAndIsServed) {
    velmor::test::HttpTestServer server;
    server.Serve("/hello", "hello from the server");
    server.Start();
    auto r = Exec(R"(
print("before", mapped("libcurl"))
HttpDownloader.New():Download(")" + server.Url("/hello") + R"(", Velmor.LuaHelper.GetGameManager(), function(d)
  print("got", d.IsDone, d.text)
  print("after", mapped("libcurl"))
  Engine.Quit(0)
end)
)",
                  {"--realtime"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("before\tfalse\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("got\ttrue\thello from the server\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after\ttrue\n"), std::string::npos) << r.out;
    EXPECT_EQ(server.Requests("/hello"), 1);
}

TEST_F(PlayerLazyLibrariesTest, AScreenshotLateInTheRunLoadsTheRendererAndIsWritten) {
    const std::string picture = dir.Str() + "/late.png";
    auto r = Exec(R"(
print("before", mapped("libEGL"))
UpdateBeat:Add(function()
  if Engine.FrameCount() == 5 then
    print("shot", Engine.Screenshot(")" + picture + R"("))
  elseif Engine.FrameCount() == 7 then
    print("after", mapped("libEGL"))
    Engine.Quit(0)
  end
end)
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("before\tfalse\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("shot\ttrue\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("after\ttrue\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(picture)) << r.out << r.err;
}

// The pattern library is C++ too, and brings the shared C++ library beside the player's own
// (linked in, its symbols hidden): strings it fills reach the player intact, and an error
// thrown by the player's C++ still reaches the script after it.
TEST_F(PlayerLazyLibrariesTest, ThePatternLibraryLoadsBesideThePlayersOwnCppLibrary) {
    auto r = Exec(R"(
print("before", mapped("libre2"))
print("numbers", Velmor.Util.Float("1,234.5"), Velmor.Util.Float("-2.5e3"), Velmor.Util.Float(".5"))
print("after", mapped("libre2"))
print("bad", pcall(Velmor.Util.Float, "1.2.3"))
Engine.Quit(0)
)");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("before\tfalse\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("numbers\t1234.5\t-2500\t0.5\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after\ttrue\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bad\tfalse\t"), std::string::npos) << r.out;
}

} // namespace
