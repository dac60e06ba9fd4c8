// The boot sequence end to end on the Android, iOS, WebGL and desktop profiles: extraction or
// not, the status text, the manifest, the entry function, and the failures that stop it.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/startup/BootFixture.h"

using namespace velmor;
using platform::RuntimePlatform;
using test::GamePackage;

namespace {

// Runs the whole start of the application on packages built for Android, iOS and desktop players,
// and checks the data folder, the log, the recorded status messages and the Lua side afterwards. A
// test places a GamePackage, then calls Boot, which builds the application and runs one frame.
// Checks made right after Boot therefore see only what that first frame did, and RunBoot steps on
// until the scripts have started or the boot failed. Files that must be found or deleted by the
// start have to be written before Boot.
class GameManagerBootTest : public test::BootTest {};

TEST_F(GameManagerBootTest, AndroidFirstStartRebuildsTheDataFolderAndStartsTheScripts) {
    GamePackage package;
    dir.Write("persistent/velmor/stale/old.txt", "from an earlier install");
    Boot(package.Place(dir, RuntimePlatform::Android));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "persistent/velmor/stale")) << "the data folder is deleted first";
    EXPECT_FALSE(ManifestRequested());

    // -1 stands for "not seen yet". The condition notes the time of the first check that finds the
    // request, so the later frames do not overwrite it.
    double requestedAt = -1;
    ASSERT_TRUE(engine().StepUntilReal(
        [&] {
            if (requestedAt < 0 && ManifestRequested()) requestedAt = Now();
            return GameManager::initialize();
        },
        5));
    EXPECT_EQ(DataFile("files2.txt"), package.files2);
    EXPECT_EQ(DataFile("lua/lua_bundles.txt"), package.luaBundles);

    auto messages = status->Named(NotiConst::UPDATE_MESSAGE);
    // Stops the test here on a wrong count, because messages[0] is read below.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].body, "解包完成!!!");
    double frame = 1.0 / AppConst::GameFrameRate;
    // The 1e-9 absorbs the rounding of summed frame times. The upper bound allows two frames, as
    // waits end on frame boundaries: at 30 frames a second the window is 0.1 to about 0.167 s.
    EXPECT_GE(requestedAt - messages[0].time, 0.1 - 1e-9) << "resource initialisation follows about 0.1 s later";
    EXPECT_LE(requestedAt - messages[0].time, 0.1 + 2 * frame);

    EXPECT_EQ(Entered(), 1) << "Main.Start was called";
    EXPECT_TRUE(LoggedContaining(platform::LogType::Log, "Initialize OK!!!"));
    EXPECT_FALSE(gm()->BootError());
    // The streamed text is evaluated only when the check fails, so [0] is never read from an empty
    // list.
    EXPECT_TRUE(Logged(platform::LogType::Error).empty()) << Logged(platform::LogType::Error)[0];
}

TEST_F(GameManagerBootTest, AndroidSecondStartRebuildsTheDataFolderAgain) {
    GamePackage package;
    // Kept in a variable so that both runs use the same folders and the same package, which is
    // placed once.
    platform::EngineOptions options = package.Place(dir, RuntimePlatform::Android);
    Boot(options);
    ASSERT_TRUE(RunBoot());
    dir.Write("persistent/velmor/marker.txt", "written by the first run");
    // Changed text makes the later comparison prove that the file was written anew, not just left
    // in place.
    dir.Write("persistent/velmor/lua/lua_bundles.txt", "edited\n");

    Boot(options); // a new process on the same device
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "persistent/velmor/marker.txt"));
    ASSERT_TRUE(RunBoot());
    EXPECT_EQ(DataFile("lua/lua_bundles.txt"), package.luaBundles);
    EXPECT_EQ(status->Named(NotiConst::UPDATE_MESSAGE).size(), 1u);
    // The entry function adds 1 to `entered`, so 1 after the second run shows a new Lua state. A
    // state kept from the first run would give 2.
    EXPECT_EQ(Entered(), 1);
}

TEST_F(GameManagerBootTest, IosExtractsWithFileCopies) {
    GamePackage package;
    Boot(package.Place(dir, RuntimePlatform::IOS));
    EXPECT_EQ(DataFile("files2.txt"), package.files2) << "a synchronous copy lands in the first segment";
    ASSERT_TRUE(RunBoot());
    EXPECT_EQ(DataFile("lua/lua_bundles.txt"), package.luaBundles);
    auto messages = status->Named(NotiConst::UPDATE_MESSAGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].body, "解包完成!!!");
    EXPECT_EQ(Entered(), 1);
}

TEST_F(GameManagerBootTest, ADesktopPlayerSkipsExtractionAndAsksForTheManifestAtCreation) {
    GamePackage package;
    platform::EngineOptions options = package.Place(dir, RuntimePlatform::LinuxPlayer);
    dir.Write("install/AppAssets/keep.txt", "not deleted");
    Boot(options);
    EXPECT_TRUE(ManifestRequested()) << "the manifest request is made inside the game manager's creation";
    ASSERT_TRUE(RunBoot());
    EXPECT_TRUE(status->Entries().empty()) << "no status text without extraction";
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "install/AppAssets/keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "persistent/velmor"));
    EXPECT_EQ(Entered(), 1);
}

// WebGL's data folder is relative ("c:/velmor/"): these runs work in the test's folder.
class GameManagerWebGLTest : public test::BootTest {
protected:
    // Initialised when the fixture is constructed, so it holds the folder from before SetUp
    // changes it.
    std::filesystem::path previous = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.Path()); }
    void TearDown() override {
        // The application ends while the test's folder is still current, so relative paths used
        // during its end do not resolve elsewhere. The folder is left before the fixture removes
        // it.
        app.reset();
        std::filesystem::current_path(previous);
    }
};

TEST_F(GameManagerWebGLTest, AnIncompleteDataFolderIsExtractedThroughWebRequests) {
    GamePackage package;
    Boot(package.Place(dir, RuntimePlatform::WebGL));
    EXPECT_FALSE(std::filesystem::exists("c:/velmor/files2.txt")) << "a web request is never done in the frame it starts";
    ASSERT_TRUE(RunBoot());
    EXPECT_EQ(platform::files::ReadText("c:/velmor/files2.txt"), package.files2);
    EXPECT_EQ(status->Named(NotiConst::UPDATE_MESSAGE).size(), 1u);
    EXPECT_EQ(Entered(), 1);
}

TEST_F(GameManagerWebGLTest, ACompleteDataFolderIsUsedAsItIs) {
    GamePackage package;
    // This text differs from the packaged list, so the last check would notice an overwrite. It
    // also shows that the content is not compared with the package.
    dir.Write("c:/velmor/files2.txt", "already here");
    dir.Write("c:/velmor/lua/lua_bundles.txt", package.luaBundles);
    Boot(package.Place(dir, RuntimePlatform::WebGL));
    EXPECT_TRUE(ManifestRequested());
    ASSERT_TRUE(RunBoot());
    EXPECT_TRUE(status->Entries().empty());
    EXPECT_EQ(platform::files::ReadText("c:/velmor/files2.txt"), "already here");
}

TEST_F(GameManagerBootTest, AMissingPackagedFileStopsTheBootWithAnErrorNamingIt) {
    struct Case {
        RuntimePlatform platform;
        const char* missing;
    };
    // Covers both list files on both platforms, so a failure is seen in the packaged-archive route
    // and in the file-copy route.
    for (Case c : {Case{RuntimePlatform::Android, "lua/lua_bundles.txt"}, Case{RuntimePlatform::Android, "files2.txt"},
                   Case{RuntimePlatform::IOS, "files2.txt"}, Case{RuntimePlatform::IOS, "lua/lua_bundles.txt"}}) {
        SCOPED_TRACE(std::string(platform::PlatformName(c.platform)) + " without " + c.missing);
        GamePackage package;
        package.omit = {c.missing};
        test::TempDir fresh;
        Boot(package.Place(fresh, c.platform));
        // Runs a fixed number of frames instead of stopping at the error, so that a boot that
        // carried on after failing would be caught by the checks below.
        engine().StepFrames(30);
        ASSERT_TRUE(gm()->BootError().has_value());
        EXPECT_NE(gm()->BootError()->find(c.missing), std::string::npos) << *gm()->BootError();
        auto errors = Logged(platform::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], *gm()->BootError());
        EXPECT_TRUE(status->Entries().empty()) << "no status text after a failed extraction";
        EXPECT_FALSE(ManifestRequested());
        EXPECT_FALSE(GameManager::initialize());
        EXPECT_FALSE(lua()->ScriptsStarted());
        app.reset(); // before `fresh` goes
    }
}

TEST_F(GameManagerBootTest, ScriptsThatFailToStartAreABootError) {
    GamePackage package;
    package.mainLua = "error('broken entry file')";
    Boot(package.Place(dir, RuntimePlatform::LinuxPlayer));
    // The result is not used, because the assertion that follows tells a timeout from a boot
    // error.
    engine().StepUntilReal([&] { return gm()->BootError().has_value(); }, 5);
    ASSERT_TRUE(gm()->BootError().has_value());
    EXPECT_NE(gm()->BootError()->find("broken entry file"), std::string::npos) << *gm()->BootError();
    EXPECT_FALSE(GameManager::initialize());
}

TEST_F(GameManagerBootTest, ScriptsMayRunTheBootAgain) {
    GamePackage package;
    Boot(package.Place(dir, RuntimePlatform::IOS));
    ASSERT_TRUE(RunBoot());
    dir.Write("persistent/velmor/marker.txt", "x");
    // No frame is stepped before the next check, so the deletion has to happen inside this call.
    gm()->CheckExtractResource();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "persistent/velmor/marker.txt")) << "a new extraction deletes again";
    // The recorder still holds the message of the first boot, so the second extraction brings the
    // count to 2.
    ASSERT_TRUE(engine().StepUntilReal([&] { return status->Named(NotiConst::UPDATE_MESSAGE).size() == 2; }, 5));
}

} // namespace
