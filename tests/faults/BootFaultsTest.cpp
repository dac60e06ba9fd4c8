// Game packages as real tools and editors leave them: list files with Windows line ends,
// blank lines and stray spaces still boot.
#include <gtest/gtest.h>

#include "host/core/LaunchSettings.h"
#include "host/startup/BootFixture.h"

namespace velmor::test {
namespace {

// Boots small game packages from temporary folders and checks how the start ends. BootFaults uses
// the shared fixture's boot once for each list text and expects a single entry into the game with
// no bundle error logged. BootWithoutEntry sets up the app and its first objects itself, because
// it needs an error callback in place before the scripts run.
class BootFaults : public BootTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BootFaults, TheLuaBundleListToleratesLineEndsAndBlankLines) {
    TempDir packageDir;
    GamePackage package;
    package.luaBundles = GetParam();
    Boot(package.Place(packageDir, platform::RuntimePlatform::Android));
    ASSERT_TRUE(RunBoot()) << "the boot failed";
    EXPECT_EQ(Entered(), 1);
    // Entering the game is not proof enough: a blank or untrimmed line taken for a bundle name
    // might only log an error, so that is checked too.
    EXPECT_FALSE(LoggedContaining(platform::LogType::Error, ".bndl"));
}

class BootWithoutEntry : public BootTest {};

TEST_F(BootWithoutEntry, ScriptsWithoutMainStartAreReportedAsAFailedHandOver) {
    TempDir dir;
    GamePackage package;
    package.mainLua = "Main = {}  -- no Start";
    platform::EngineOptions options = package.Place(dir, platform::RuntimePlatform::Android);
    std::vector<std::string> reports;
    MakeApp(platform::RuntimePlatform::Android, &options);
    app->State<LaunchSettings>().onScriptError = [&](const std::string& r) { reports.push_back(r); };
    engine().Log().SetConsoleLevel(9);
    scene().CreateObject("GameManager");
    scene().CreateObject("GlobalGenerator");
    scene().CreateObject("Main")->AddComponent<Main>();
    engine().StepUntilReal([&] { return !reports.empty(); }, 5);
    // Stops the test here if no report came, since the next line reads the first one.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Main.Start does not exist"), std::string::npos) << reports[0];
}

// The last value is the plain list, a control: if it fails too, the cause is not the line
// handling.
INSTANTIATE_TEST_SUITE_P(Lists, BootFaults,
                         ::testing::Values("lua/lua.bndl\r\n", "lua/lua.bndl\r\n\r\n", "\nlua/lua.bndl\n\n",
                                           "  lua/lua.bndl \t\r\n   \r\n", "lua/lua.bndl"));

} // namespace
} // namespace velmor::test
