// File locations per platform profile, search folders, file text and the log functions.
#include <gtest/gtest.h>

#include "host/core/AppConst.h"
#include "host/core/Util.h"
#include "support/AppFixture.h"

using namespace velmor;
using platform::RuntimePlatform;

namespace {

// Checks paths, file text, logging and settings against an application that is rebuilt whenever
// the platform or options change. AppConst and Util are static and answer for the application made
// last, so a test calls MakeApp before reading them. install() and persistent() spell out folders
// under the temporary directory, so expected paths are built without asking the code under test.
// Files written there outlast a change of application, which lets one test compare two platforms
// over the same files.
class UtilPathsTest : public test::AppTest {
protected:
    std::string install() { return dir.Str() + "/install"; }
    std::string persistent() { return dir.Str() + "/persistent"; }
};

TEST_F(UtilPathsTest, LocationsPerPlatform) {
    struct Case {
        RuntimePlatform platform;
        bool debug;
        std::string dataPath, contentPath, relativePath;
    };
    const std::string I = install(), P = persistent(), W = dir.Str(), A = dir.Str() + "/install/AppAssets";
    // Where debug mode is on, the data path and the content path are the same installed folder.
    // Where it is off they differ: Android and iOS keep data in the persistent folder, and WebGL
    // uses a fixed path. LuaBundleMode is the opposite of debug in every row.
    const Case cases[] = {
        {RuntimePlatform::Android, false, P + "/velmor/", "jar:file://" + I + "!/assets/", "file:///" + P + "/velmor/"},
        {RuntimePlatform::IOS, false, P + "/velmor/", I + "/Raw/", "file:///" + I + "/Raw/"},
        {RuntimePlatform::WebGL, false, "c:/velmor/", I + "/AppAssets/", "file://" + A + "/"},
        {RuntimePlatform::WindowsEditor, true, I + "/AppAssets/", I + "/AppAssets/", "file:///" + W + "/Assets/AppAssets/"},
        {RuntimePlatform::LinuxEditor, true, I + "/AppAssets/", I + "/AppAssets/", "file:///" + W + "/Assets/AppAssets/"},
        {RuntimePlatform::WindowsPlayer, true, I + "/AppAssets/", I + "/AppAssets/", "file://" + A + "/"},
        {RuntimePlatform::LinuxPlayer, true, I + "/AppAssets/", I + "/AppAssets/", "file://" + A + "/"},
    };
    for (const auto& c : cases) {
        MakeApp(c.platform);
        SCOPED_TRACE(platform::PlatformName(c.platform));
        EXPECT_EQ(AppConst::DebugMode(), c.debug);
        EXPECT_EQ(AppConst::LuaBundleMode(), !c.debug);
        EXPECT_EQ(AppConst::FrameworkRoot(), I + "/Velmor");
        EXPECT_EQ(Util::DataPath(), c.dataPath);
        EXPECT_EQ(Util::AppContentPath(), c.contentPath);
        EXPECT_EQ(Util::GetRelativePath(), c.relativePath);
    }
}

TEST_F(UtilPathsTest, EditorRelativePathTurnsBackslashesIntoSlashes) {
    auto o = test::TestEngineOptions(dir, RuntimePlatform::WindowsEditor);
    o.profile.workingDirectory = "C:\\Games\\Velmor";
    MakeApp(RuntimePlatform::WindowsEditor, &o);
    EXPECT_EQ(Util::GetRelativePath(), "file:///C:/Games/Velmor/Assets/AppAssets/");
}

TEST_F(UtilPathsTest, FinalPathFallsBackToThePackagedLocation) {
    struct Case {
        RuntimePlatform platform;
        bool relative;
        std::string expected;
        bool nonVm;
    };
    const std::string I = install();
    const Case cases[] = {
        {RuntimePlatform::Android, false, "jar:file://" + I + "!/assets/ui.bndl", false},
        {RuntimePlatform::Android, true, "jar:file://" + I + "!/assets/ui.bndl", false},
        {RuntimePlatform::IOS, false, I + "/Raw/ui.bndl", true},
        {RuntimePlatform::IOS, true, "file:///" + I + "/Raw/ui.bndl", true},
        {RuntimePlatform::LinuxPlayer, false, I + "/AppAssets/ui.bndl", true},
    };
    for (const auto& c : cases) {
        MakeApp(c.platform);
        // Starts as the opposite of the expected value, so the check below passes only if
        // GetFinalPath really writes its out parameter.
        bool nonVm = !c.nonVm;
        EXPECT_EQ(Util::GetFinalPath("ui.bndl", nonVm, c.relative), c.expected) << platform::PlatformName(c.platform);
        EXPECT_EQ(nonVm, c.nonVm) << platform::PlatformName(c.platform);
    }
}

TEST_F(UtilPathsTest, NewestSearchFolderWinsOutsideDebugMode) {
    std::string a = dir.Str() + "/a/", b = dir.Str() + "/b/";
    dir.Write("a/x.txt", "A");
    dir.Write("b/x.txt", "B");
    dir.Write("a/only-a.txt", "A");
    MakeApp(RuntimePlatform::Android);
    Util::AddSearchPath(a);
    Util::AddSearchPath(b);
    bool nonVm = false;
    // Both folders hold x.txt, and b, added last, is searched first. only-a.txt is not in b, so
    // the search goes on to a.
    EXPECT_EQ(Util::GetFinalPath("x.txt", nonVm), b + "x.txt");
    EXPECT_TRUE(nonVm);
    EXPECT_EQ(Util::GetFinalPath("only-a.txt", nonVm, true), "file:///" + a + "only-a.txt");
    EXPECT_EQ(Util::GetFinalPath("missing.txt", nonVm), Util::AppContentPath() + "missing.txt");
    // The flag was true from the earlier hits; falling back to the Android package must set it
    // back to false.
    EXPECT_FALSE(nonVm);

    MakeApp(RuntimePlatform::LinuxPlayer); // DebugMode: search folders are ignored
    Util::AddSearchPath(b);
    EXPECT_EQ(Util::GetFinalPath("x.txt", nonVm), install() + "/AppAssets/x.txt");
}

TEST_F(UtilPathsTest, FileTextHonoursByteOrderMarks) {
    MakeApp();
    struct Case {
        std::string bytes, text;
    };
    // The two UTF-16 rows give their length because they contain zero bytes, at which a plain C
    // string would end. The first is little-endian. The second is big-endian and holds the
    // surrogate pair D83D DE00, which must join into one character, U+1F600, and come out as four
    // UTF-8 bytes.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFwith mark", "with mark"},
        {std::string("\xFF\xFEh\0\xE9\0", 6), "h\xC3\xA9"},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string path = dir.Write("t" + std::to_string(i), cases[i].bytes);
        EXPECT_EQ(Util::GetFileText(path), cases[i].text) << i;
    }
    // A missing file throws, so a caller can tell it from an empty one.
    EXPECT_THROW(Util::GetFileText(dir.Str() + "/missing"), FileError);
}

TEST_F(UtilPathsTest, RuntimeFileCheckInTheEditor) {
    MakeApp(RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Util::CheckRuntimeFile(), 0) << "outside the editor";
    MakeApp(RuntimePlatform::LinuxEditor);
    // The checks run in order, and each file written moves the result one step: -1 without
    // files2.txt, -2 once it exists but the generated source does not, and 0 with both.
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);
    dir.Write("install/AppAssets/files2.txt", "x");
    EXPECT_EQ(Util::CheckRuntimeFile(), -2);
    dir.Write("install/Velmor/Bridgework/Source/Generate/a.cs", "x");
    EXPECT_EQ(Util::CheckRuntimeFile(), 0);
    EXPECT_TRUE(Util::CheckEnvironment());
}

TEST_F(UtilPathsTest, LogFunctions) {
    MakeApp();
    Util::Log("trace");
    Util::LogError("x");
    Util::LogWarning("w");
    auto history = engine().Log().History();
    // Three calls leave two entries: the plain Log text is not kept in the history here, so the
    // error comes first. The assertion also guards the indexing below.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].message, "x");
    EXPECT_EQ(history[0].type, platform::LogType::Error);
    EXPECT_EQ(history[1].type, platform::LogType::Warning);
}

TEST_F(UtilPathsTest, WritableSettingsStartFromInstallation) {
    auto o = test::TestEngineOptions(dir);
    o.installSettings.Set("EncryptKey", "from-settings-16");
    o.installSettings.Set("WebHost", "10.0.0.5");
    MakeApp(RuntimePlatform::LinuxPlayer, &o);
    EXPECT_EQ(AppConst::EncryptKey(), "from-settings-16");
    // Only the host was set above; the port is the default, the same as in the last check of this
    // test.
    EXPECT_EQ(AppConst::WebUrl(), "http://10.0.0.5:6688/");
    // These values belong to the running application. The next MakeApp must not see them, so the
    // port is 0 again and the user id is empty.
    AppConst::SetSocketPort(9000);
    AppConst::SetUserId("u1");
    EXPECT_EQ(AppConst::SocketPort(), 9000);
    MakeApp();
    EXPECT_EQ(AppConst::SocketPort(), 0) << "a new application starts fresh";
    EXPECT_EQ(AppConst::UserId(), "");
    // With no key installed, the default has the same length as the 16-character key set above.
    EXPECT_EQ(AppConst::EncryptKey().size(), 16u);
    EXPECT_EQ(AppConst::WebUrl(), "http://127.0.0.1:6688/");
}

} // namespace
