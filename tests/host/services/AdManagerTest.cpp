// AdManager over the simulated advertising service, through the whole application (the game
// manager starts it) and from scripts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "host/services/AdManager.h"
#include "host/startup/FirstScene.h"
#include "platform/services/Advertising.h"
#include "support/AppFixture.h"

namespace velmor {
namespace {

using platform::RuntimePlatform;
using platform::services::Advertising;

// Runs AdManager inside a started application and plays the advertising service by hand. Callbacks
// made by Recorder write their words into heard, in order; the service's own list of calls shows
// what AdManager asked of it. Start has to come first in each test, since ads() and Lua() need the
// application and the Lua state.
class AdManagerTest : public test::AppTest {
protected:
    // The application as a device starts it (no game package): the game manager's creation
    // runs AdManager.init last.
    void Start(RuntimePlatform platform, nlohmann::json advertising = nlohmann::json::object()) {
        // The advertising settings become part of the options before MakeApp receives them. Left
        // empty, they keep the service's default behaviour; the tests override single keys to stop
        // automatic loads or outcomes.
        platform::EngineOptions o = test::TestEngineOptions(dir, platform);
        (*o.profile.services)["advertising"] = std::move(advertising);
        MakeApp(platform, &o);
        app->State<LaunchSettings>().bootGame = false;
        BuildFirstScene(scene());
        engine().Step();
        lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        // Fails in this helper alone: the calling test would continue, as an assertion does not
        // leave its caller.
        ASSERT_TRUE(lua && lua->GetLuaState());
        lua->GetLuaState()->Start();
    }
    Advertising& ads() { return app->State<Advertising>(); }
    AdManager::Callback Recorder() {
        // The callback refers to the fixture, and AdManager may keep it for a while, so all words
        // of one test collect in the same list, whichever request they belong to.
        return [this](const std::string& word) { heard.push_back(word); };
    }
    // The first result as text, or an empty string for code that returns nothing. Lua errors are
    // not caught here and fail the test as exceptions.
    std::string Lua(const std::string& code) {
        auto r = lua->GetLuaState()->DoString(code);
        return r.empty() ? std::string() : r[0].ToDisplayString();
    }

    LuaManager* lua = nullptr;
    std::vector<std::string> heard;
};

TEST_F(AdManagerTest, OffMobileEveryRequestSucceedsAtOnce) {
    Start(RuntimePlatform::LinuxPlayer);
    EXPECT_TRUE(AdManager::Show(Recorder()));
    EXPECT_TRUE(AdManager::ShowInterstitial(Recorder()));
    EXPECT_EQ(heard, (std::vector<std::string>{"success", "success"})) << "called before returning";
    // Without a callback the request still reports success.
    EXPECT_TRUE(AdManager::Show(nullptr));
    EXPECT_TRUE(AdManager::ShowInterstitial(nullptr));
    // Both entries come from the start of the application. Four requests have been made since, and
    // none of them reached the service.
    EXPECT_EQ(ads().Calls(), (std::vector<std::string>{"Initialize", "LoadInterstitial"})) << "nothing shown";
}

TEST_F(AdManagerTest, AnInterstitialNeedsALoadAndReportsItsCloseToTheLatestCallback) {
    // With interstitialLoads off, a load that was asked for does not complete by itself, so the
    // test decides when an advertisement is ready.
    Start(RuntimePlatform::Android, {{"interstitialLoads", false}});
    EXPECT_TRUE(ads().Initialized());
    EXPECT_FALSE(AdManager::ShowInterstitial(Recorder()));
    // A few frames, in case the refused callback were to be called later.
    engine().StepFrames(3);
    EXPECT_TRUE(heard.empty()) << "a refused request neither keeps nor calls its callback";
    EXPECT_EQ(ads().Calls().back(), "LoadInterstitial") << "and asks for a load";

    ads().SimulateInterstitialReady();
    std::vector<std::string> first;
    ASSERT_TRUE(AdManager::ShowInterstitial([&](const std::string& w) { first.push_back(w); }));
    // Ready is signalled again before the second request, and the first advertisement has not been
    // closed yet. The single close below must therefore go to the callback given last.
    ads().SimulateInterstitialReady();
    ASSERT_TRUE(AdManager::ShowInterstitial(Recorder())) << "a second one replaces the first callback";
    ads().SimulateInterstitialClosed();
    EXPECT_TRUE(first.empty());
    // One word for one close, although two requests were accepted.
    EXPECT_EQ(heard, (std::vector<std::string>{"success"}));
    EXPECT_EQ(ads().Calls().back(), "LoadInterstitial") << "a closed interstitial is replaced";
}

TEST_F(AdManagerTest, RewardedVideoOutcomes) {
    Start(RuntimePlatform::IOS);
    ASSERT_TRUE(AdManager::Show(Recorder()));
    engine().Step(); // the service plays out the default outcome: rewarded, then closed
    EXPECT_EQ(heard, (std::vector<std::string>{"success", "closed"}));

    // The callback is kept: a later load failure reaches the previous video's callback.
    ads().SimulateRewardedLoadFailed();
    // Both kinds of failure give the same word, so the list ends with "failed" twice: once for the
    // load and once for the show.
    ads().SimulateRewardedShowFailed();
    EXPECT_EQ(heard, (std::vector<std::string>{"success", "closed", "failed", "failed"}));

    ads().SetRewardedAvailable(false);
    std::vector<std::string> refused;
    EXPECT_FALSE(AdManager::Show([&](const std::string& w) { refused.push_back(w); }));
    // The reward goes to the callback of the last accepted video. The last word was "failed"
    // before, so "success" at the end must come from this call.
    ads().SimulateRewarded();
    EXPECT_TRUE(refused.empty()) << "a refused video's callback is not kept";
    EXPECT_EQ(heard.back(), "success");
}

TEST_F(AdManagerTest, ThePauseReachesTheService) {
    Start(RuntimePlatform::Android);
    // The first half goes through the engine and shows that the event is passed on; the second
    // calls AdManager directly to lift the pause.
    engine().SetApplicationPaused(true);
    EXPECT_TRUE(ads().Paused());
    AdManager::OnApplicationPause(false);
    EXPECT_FALSE(ads().Paused());
}

TEST_F(AdManagerTest, ScriptsShowAdvertisementsAndDriveTheSimulatedService) {
    // An empty outcome list keeps the service from playing out a result, so the script can trigger
    // the reward and the close itself.
    Start(RuntimePlatform::Android, {{"rewardedOutcome", nlohmann::json::array()}});
    // No frame is stepped while this runs: each simulated event must reach its callback before the
    // script's next line. The "i:" prefix tells the interstitial's word from those of the rewarded
    // video.
    Lua(R"(
        words = {}
        function record(w) table.insert(words, w) end
        shown = AdManager.Show(record)
        Engine.Advertising.Rewarded()
        Engine.Advertising.RewardedClosed()
        Engine.Advertising.InterstitialReady()
        interstitial = AdManager.ShowInterstitial(function(w) table.insert(words, 'i:' .. w) end)
        Engine.Advertising.InterstitialClosed()
    )");
    // The rewarded video reports twice, for the reward and for the close, and the interstitial
    // once, when it is closed.
    EXPECT_EQ(Lua("return tostring(shown) .. ' ' .. tostring(interstitial) .. ' ' .. table.concat(words, ',')"),
              "true true success,closed,i:success");
    EXPECT_EQ(Lua("return tostring(AdManager.New() ~= nil)"), "true");
}

} // namespace
} // namespace velmor
