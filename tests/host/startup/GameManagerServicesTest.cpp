// The game manager's service duties: the steps of its creation, the pause hook, the
// shut-down order, the download building blocks with their locked list, and the pool hooks.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/diagnostics/LogWriter.h"
#include "host/network/NetworkManager.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/startup/BootFixture.h"
#include "host/startup/ThreadManager.h"
#include "platform/lua/LuaState.h"
#include "platform/services/Advertising.h"
#include "platform/services/Attribution.h"
#include "platform/services/CrashReports.h"
#include "support/HttpTestServer.h"

namespace velmor {

// Reaches the game manager's private building blocks.
struct GameManagerProbe {
    // A reference, so a probe is usable only while this game manager lives. After another Boot or
    // an app.reset() a new one is needed.
    GameManager& gm;
    void Completed(NotiData data) { gm.OnThreadCompleted(std::move(data)); }
    bool IsDownOK(const std::string& file) { return gm.IsDownOK(file); }
    void BeginDownload(const std::string& url, const std::string& file) { gm.BeginDownload(url, file); }
    void OnUpdateFailed(const std::string& file) { gm.OnUpdateFailed(file); }
    void PoolGet(const platform::Object* o) { gm.OnPoolGetElement(o); }
    void PoolPush(const platform::Object* o) { gm.OnPoolPushElement(o); }
};

} // namespace velmor

using namespace velmor;
using platform::RuntimePlatform;
namespace services = platform::services;

namespace {

// Adds package options, service access and log readers to the boot fixture. It has no SetUp that
// boots, because many tests change the options or need several starts, so each test calls Boot
// itself.
class GameManagerServicesTest : public test::BootTest {
protected:
    // Places the default package in the test's own folder. Settings can be added to the returned
    // options, but only before they go to Boot.
    platform::EngineOptions Desktop(RuntimePlatform p = RuntimePlatform::LinuxPlayer) {
        return test::GamePackage().Place(dir, p);
    }
    GameManagerProbe Probe() { return GameManagerProbe{*gm()}; }
    // Looks the service up in the current application, so it needs a preceding Boot, and the
    // reference belongs to that application.
    template <class T>
    T& Service() { return app->State<T>(); }
    // Reads in binary mode so that line ends and sizes compare exactly. A file that cannot be
    // opened gives an empty string.
    std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> InfoLines() { return Logged(platform::LogType::Log); }
};

TEST_F(GameManagerServicesTest, CreationSetsScreenFrameRateAndBackgroundRunningPerPlatform) {
    struct Case {
        RuntimePlatform platform;
        bool background;
    };
    // Only the Windows player and the Windows editor keep running in the background. The Mac
    // editor is listed to show that being an editor is not enough.
    for (Case c : {Case{RuntimePlatform::Android, false}, Case{RuntimePlatform::IOS, false},
                   Case{RuntimePlatform::LinuxPlayer, false}, Case{RuntimePlatform::WindowsPlayer, true},
                   Case{RuntimePlatform::WindowsEditor, true}, Case{RuntimePlatform::MacEditor, false}}) {
        SCOPED_TRACE(platform::PlatformName(c.platform));
        test::TempDir fresh;
        Boot(test::GamePackage().Place(fresh, c.platform));
        // Checked after the first frame without RunBoot, because these settings belong to the
        // creation and do not wait for the scripts.
        EXPECT_EQ(engine().Time().SleepTimeout(), -1);
        EXPECT_EQ(engine().Time().TargetFrameRate(), 30);
        EXPECT_EQ(engine().Time().RunInBackground(), c.background);
        EXPECT_TRUE(Facade::AppGameManager()->SurvivesSceneChange());
        // Ends the application before `fresh`, which holds its files, is removed at the end of the
        // loop body.
        app.reset();
    }
}

TEST_F(GameManagerServicesTest, TheManagersSurviveASceneChange) {
    Boot(Desktop());
    ASSERT_TRUE(RunBoot());
    // The address is kept to show that the same object survives, not that a new one took its
    // place.
    GameManager* before = gm();
    engine().LoadScene();
    engine().Step();
    EXPECT_EQ(gm(), before);
    EXPECT_NE(Facade::AppGameManager(), nullptr);
}

TEST_F(GameManagerServicesTest, TheLogWriterKeepsEveryMainThreadEntry) {
    Boot(Desktop());
    ASSERT_TRUE(RunBoot());
    engine().Log().Warning("main thread warning");
    // Joined at once, so the worker's entry has been issued before the file is read and its
    // absence means something.
    std::thread([&] { engine().Log().Warning("worker thread warning"); }).join();
    // The file is read while the application still runs, so entries have to reach the disk without
    // waiting for the shut-down.
    std::string log = FileText(LogWriter::currentLogPath());
    EXPECT_NE(log.find("Warning: main thread warning\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Log: Initialize OK!!!\n"), std::string::npos) << "entries of the boot are there too";
    EXPECT_EQ(log.find("worker thread warning"), std::string::npos) << "only the main thread's log is kept";
}

TEST_F(GameManagerServicesTest, CrashReportingStartsWithItsIdAndReportsTheUserIdSet) {
    platform::EngineOptions o = Desktop();
    // Set before Boot, since the service is started during the game manager's creation, within the
    // first frame.
    o.installSettings.Set(GameManager::CrashReportAppIdSetting, "abcdef0123");
    Boot(std::move(o));
    auto& crashes = Service<services::CrashReports>();
    EXPECT_EQ(crashes.AppId(), "abcdef0123");
    EXPECT_TRUE(crashes.Capturing());
    // Set after capturing has begun, which shows that a report carries the user id known when the
    // failure occurs, not the one known at the start.
    GameManager::SetTarvoUserId("player-42");
    engine().Log().Exception("unhandled failure", "at somewhere");
    auto reports = crashes.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "unhandled failure");
    EXPECT_EQ(reports[0].userId, "player-42");
    EXPECT_FALSE(LoggedContaining(platform::LogType::Log, "abcdef0123")) << "service ids are never logged";
}

TEST_F(GameManagerServicesTest, AttributionDeliversConversionDataToTheScriptsListener) {
    // The service's answers come from the profile. Both a result and an error are configured
    // below, and only the result is expected at the listener.
    platform::EngineOptions o = Desktop();
    o.installSettings.Set(GameManager::AttributionDevKeySetting, "Kk0123456789012345678a");
    o.installSettings.Set(GameManager::AppStoreIdSetting, "998877");
    (*o.profile.services)["attribution"] = {{"conversionData", {{"af_status", "Organic"}}}, {"conversionError", "ignored"}};
    Boot(std::move(o));
    auto& attribution = Service<services::Attribution>();
    EXPECT_EQ(attribution.DevKey(), "Kk0123456789012345678a");
    EXPECT_EQ(attribution.StoreId(), "998877");
    EXPECT_TRUE(attribution.Started());
    EXPECT_EQ(attribution.Receiver(), gm());
    EXPECT_EQ(attribution.Calls(), (std::vector<std::string>{"Initialize", "Start"}));

    // The scripts register their listener before the service answers (next frame).
    lua()->GetLuaState()->DoString("got = '' function listener(tag, data) got = got .. tag .. '=' .. data end");
    Util::RegisterRcvListener(lua()->GetLuaState()->GetFunction("listener"));
    // Boot has run a single frame, so this second one brings the answer. The listener appends to
    // `got`, so a second delivery would lengthen the text and fail the comparison.
    engine().Step();
    EXPECT_EQ(lua()->GetLuaState()->GetGlobal("got").AsString(), "conversion={\"af_status\":\"Organic\"}");
}

TEST_F(GameManagerServicesTest, AdvertisingStartsLastAndHearsThePauseState) {
    platform::EngineOptions o = Desktop();
    o.installSettings.Set(GameManager::AdAppKeySetting, "0badf00d");
    Boot(std::move(o));
    auto& ads = Service<services::Advertising>();
    EXPECT_EQ(ads.AppKey(), "0badf00d");
    EXPECT_EQ(ads.Calls(), (std::vector<std::string>{"Initialize", "LoadInterstitial"}));
    // No frame is stepped between the two changes and the check, so each pause state has to be
    // passed on within the call.
    engine().SetApplicationPaused(true);
    engine().SetApplicationPaused(false);
    EXPECT_EQ(ads.Calls(), (std::vector<std::string>{"Initialize", "LoadInterstitial", "OnApplicationPause:true",
                                                     "OnApplicationPause:false"}));
    engine().Step();
    EXPECT_TRUE(ads.IsInterstitialReady()) << "the load asked for at start has completed";
}

// --- shut-down -------------------------------------------------------------------------------

class GameManagerShutDownTest : public GameManagerServicesTest {
protected:
    // `unload` is Lua code pasted as the body of Network.Unload. Main.Start is empty but has to
    // exist, as the boot calls it. Returns with the scripts started, unless the assertion fails.
    void BootWithNetworkScript(const std::string& unload) {
        test::GamePackage package;
        package.mainLua = "Main = { Start = function() end }\nNetwork = { Unload = function() " + unload + " end }";
        Boot(package.Place(dir, RuntimePlatform::LinuxPlayer));
        ASSERT_TRUE(RunBoot());
    }
    // Index of the first information line equal to `line`, or -1.
    int InfoIndex(const std::string& line) {
        auto lines = InfoLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        // -1 sorts before every real index, so a missing line would pass a "comes earlier" check.
        // Tests that compare positions therefore assert first that the earlier line is there.
        return -1;
    }
};

TEST_F(GameManagerShutDownTest, UnloadsTheNetworkWhileLuaLivesThenClosesLuaAndSaysSo) {
    BootWithNetworkScript("print('network unloaded')");
    // Fetched before the destruction and used after it. Only the game manager component is
    // destroyed here, so the Lua manager is still there to be asked for its state.
    LuaManager* luaMgr = lua();
    scene().DestroyImmediate(gm());
    int unloaded = InfoIndex("network unloaded");
    int destroyed = InfoIndex("~GameManager was destroyed");
    ASSERT_GE(unloaded, 0);
    ASSERT_GE(destroyed, 0);
    EXPECT_LT(unloaded, destroyed);
    EXPECT_EQ(luaMgr->GetLuaState(), nullptr) << "the Lua manager was closed";
    // The service must let go of the game manager, as its receiver would otherwise point to a
    // destroyed object.
    EXPECT_EQ(Service<services::Attribution>().Receiver(), nullptr);
}

TEST_F(GameManagerShutDownTest, WithTheNetworkManagerGoneLuaIsStillClosed) {
    BootWithNetworkScript("print('network unloaded')");
    LuaManager* luaMgr = lua();
    // With the manager taken out beforehand, the unload step has nothing to call. The remaining
    // steps must not depend on it.
    AppFacade::Instance().RemoveManager(ManagerName::Network);
    scene().DestroyImmediate(gm());
    EXPECT_EQ(InfoIndex("network unloaded"), -1);
    EXPECT_GE(InfoIndex("~GameManager was destroyed"), 0);
    EXPECT_EQ(luaMgr->GetLuaState(), nullptr);
}

TEST_F(GameManagerShutDownTest, AFailingNetworkUnloadDoesNotKeepLuaOpen) {
    BootWithNetworkScript("error('unload broke')");
    LuaManager* luaMgr = lua();
    // The Lua error is raised inside this call. It has to be caught and logged there, because Lua
    // is closed only after the unload.
    scene().DestroyImmediate(gm());
    EXPECT_TRUE(LoggedContaining(platform::LogType::Error, "unload broke"));
    EXPECT_GE(InfoIndex("~GameManager was destroyed"), 0);
    EXPECT_EQ(luaMgr->GetLuaState(), nullptr);
}

TEST_F(GameManagerShutDownTest, TheWholeApplicationEndsInOrder) {
    BootWithNetworkScript("print('network unloaded')");
    // The Lua manager outlives the game manager's last line, so it can be asked then.
    LuaManager* luaMgr = lua();
    bool luaClosedByThen = false;
    // The listener captures locals by reference, which works because Shutdown runs within this
    // function. It asks for the state at the moment the line is logged, as a later look could not
    // tell which step closed Lua.
    engine().Log().AddListener([&](const std::string& line, const std::string&, platform::LogType) {
        if (line == "~GameManager was destroyed") luaClosedByThen = luaMgr->GetLuaState() == nullptr;
    });
    app->Shutdown(); // destroys every object, the managers' object too
    int unloaded = InfoIndex("network unloaded");
    int gameDestroyed = InfoIndex("~GameManager was destroyed");
    int networkDestroyed = InfoIndex("~NetworkManager was destroy");
    ASSERT_GE(unloaded, 0) << "Network.Unload ran";
    EXPECT_LT(unloaded, gameDestroyed);
    EXPECT_TRUE(luaClosedByThen) << "the game manager closed the Lua manager";
    // Were the network manager destroyed first, the game manager could not reach it for the
    // unload.
    EXPECT_LT(gameDestroyed, networkDestroyed) << "the network manager goes after the game manager's shut-down";
}

TEST_F(GameManagerShutDownTest, ScriptComponentsStillOpenAtTheEndHearTheirOnDestroy) {
    BootWithNetworkScript("print('network unloaded')");
    platform::lua::LuaState& state = *lua()->GetLuaState();
    state.DoString("Panel = { OnDestroy = function() print('panel gone') end }");
    // The component sits on an object of its own, outside the managers' object, so the end of the
    // application has to reach it before the game manager closes Lua.
    scene().CreateObject("ShopPanel")->AddComponent<LuaBehaviour>()->RegisterLuaTable(state.GetTable("Panel"));
    app->Shutdown();
    int panelGone = InfoIndex("panel gone");
    ASSERT_GE(panelGone, 0) << "the script's OnDestroy ran while the Lua state was open";
    EXPECT_LT(panelGone, InfoIndex("~GameManager was destroyed"));
}

// --- download building blocks ----------------------------------------------------------------

TEST_F(GameManagerServicesTest, CompletedDownloadsAreMatchedExactly) {
    Boot(Desktop());
    GameManagerProbe probe = Probe();
    // Of the three kinds of notification sent here, only UPDATE_DOWNLOAD adds its file to the
    // list.
    probe.Completed(NotiData(NotiConst::UPDATE_DOWNLOAD, std::string("/data/Lua/Main.bndl")));
    probe.Completed(NotiData(NotiConst::UPDATE_EXTRACT, std::string("/data/extract.bin")));
    probe.Completed(NotiData(NotiConst::UPDATE_PROGRESS, std::string("/data/progress.bin")));
    EXPECT_TRUE(probe.IsDownOK("/data/Lua/Main.bndl"));
    EXPECT_FALSE(probe.IsDownOK("/data/lua/main.bndl")) << "case-sensitive";
    EXPECT_FALSE(probe.IsDownOK("/data/extract.bin")) << "UpdateExtract leaves the list unchanged";
    EXPECT_FALSE(probe.IsDownOK("/data/progress.bin"));
}

TEST_F(GameManagerServicesTest, TheListIsLockedAgainstReportingThreads) {
    Boot(Desktop());
    GameManagerProbe probe = Probe();
    // Holds the threads back until all four exist, so that their additions overlap instead of
    // running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> reporters;
    for (int t = 0; t < 4; ++t)
        reporters.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 200; ++i)
                probe.Completed(NotiData(NotiConst::UPDATE_DOWNLOAD, "f" + std::to_string(t) + "-" + std::to_string(i)));
        });
    go = true;
    int seen = 0;
    // Reads the list while the threads still add to it, which is the contention under test. Each
    // thread adds its files in order, so once the four names ending in "-199" are found, every
    // file has been added.
    while (seen < 4) {
        seen = 0;
        for (int t = 0; t < 4; ++t) seen += probe.IsDownOK("f" + std::to_string(t) + "-199");
    }
    for (auto& r : reporters) r.join();
    // Samples i = 0, 37, 74, 111, 148 and 185 for each thread, 24 names in all, to show that no
    // addition was lost.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; i += 37) EXPECT_TRUE(probe.IsDownOK("f" + std::to_string(t) + "-" + std::to_string(i)));
}

TEST_F(GameManagerServicesTest, BeginDownloadFetchesThroughTheWorkerAndRecordsTheFile) {
    test::HttpTestServer server;
    server.Serve("/update/res.bin", std::string(4096, 'r'));
    server.Start();
    Boot(Desktop());
    GameManagerProbe probe = Probe();
    std::string dest = dir.Str() + "/res.bin";
    probe.BeginDownload(server.Url("/update/res.bin"), dest);
    // The condition only reads the list and steps no frame, so the completion has to be recorded
    // without the engine's frames running.
    ASSERT_TRUE(test::WaitUntil([&] { return probe.IsDownOK(dest); }));
    // Read as soon as the file counts as done, so the record may only be made once the content is
    // completely written.
    EXPECT_EQ(FileText(dest), std::string(4096, 'r'));
    // `server` is a local and would be destroyed before the fixture's application, so the
    // application is ended first.
    app.reset();
}

TEST_F(GameManagerServicesTest, AFailedUpdateFileIsAnnounced) {
    Boot(Desktop());
    Probe().OnUpdateFailed("lua/lua_net.bndl");
    auto messages = status->Named(NotiConst::UPDATE_MESSAGE);
    // A desktop boot sends no status text, so the one message is the failure. It is recorded
    // without a further frame.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].body, "更新失败!>lua/lua_net.bndl");
}

TEST_F(GameManagerServicesTest, ThePoolHooksOnlyLog) {
    Boot(Desktop());
    platform::SceneObject* element = scene().CreateObject("bullet");
    Probe().PoolGet(element);
    // A null element must not be dereferenced. The hook logs its prefix with nothing after it, as
    // the last check expects.
    Probe().PoolPush(nullptr);
    auto lines = InfoLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OnPoolGetElement--->>>" + element->ToString()), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OnPoolPushElement--->>>"), lines.end());
}

} // namespace
