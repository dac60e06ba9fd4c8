// The simulated crash-report, attribution and advertising services: what they record and
// how the profile's "services" settings script their answers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "platform/services/Advertising.h"
#include "platform/services/Attribution.h"
#include "platform/services/CrashReports.h"
#include "support/EngineFixture.h"

using namespace velmor;
using namespace velmor::platform;
using namespace velmor::platform::services;

namespace {

// Fixture for the service tests. Tests that script an answer call Profile before they initialize
// the service, and deferred answers are then brought in by stepping the engine.
class ServicesTest : public test::EngineTest {
protected:
    ServicesTest() { engine->Log().SetConsoleLevel(9); }
    // Replaces the whole services object, so no key from an earlier call is left behind. The
    // rewarded-video cases rely on this when they run one after another on the same engine.
    void Profile(nlohmann::json services) { engine->Profile().services = std::move(services); }
};

TEST_F(ServicesTest, CrashReportsCaptureUnhandledErrorsWithTheUserIdOfTheMoment) {
    CrashReports crashes;
    // Nothing listens yet, so this exception must not turn up later. Together with the one logged
    // after Initialize it shows that recording begins with EnableUnhandledErrorCapture, not with
    // construction or initialization.
    engine->Log().Exception("before the service", "");
    ASSERT_TRUE(crashes.Initialize(*engine, "0123456789"));
    engine->Log().Exception("before capture", "");
    crashes.EnableUnhandledErrorCapture();
    crashes.SetUserId("a");
    engine->Log().Exception("first", "trace 1");
    engine->Log().Error("an error line is no crash");
    crashes.SetUserId("b");
    // The join guarantees that the worker's exception has been logged before Reports is read. The
    // report carries "b", set on the main thread, so the user id belongs to the service and not to
    // a thread.
    std::thread([&] { engine->Log().Exception("from a worker", ""); }).join();
    auto reports = crashes.Reports();
    // Four exceptions and one error line were logged. The two exceptions before capture and the
    // error line are left out.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "first");
    EXPECT_EQ(reports[0].stackTrace, "trace 1");
    EXPECT_EQ(reports[0].userId, "a");
    EXPECT_EQ(reports[1].userId, "b");
    // The call record keeps order and repeats, so both SetUserId calls appear.
    EXPECT_EQ(crashes.Calls(), (std::vector<std::string>{"Initialize", "EnableUnhandledErrorCapture", "SetUserId", "SetUserId"}));
}

TEST_F(ServicesTest, AnUnavailableCrashServiceRecordsNothing) {
    Profile({{"crashReports", {{"available", false}}}});
    CrashReports crashes;
    EXPECT_FALSE(crashes.Initialize(*engine, "0123456789"));
    // Enabling capture after a failed Initialize has to be harmless and leave capture off, so
    // callers need not branch on the result.
    crashes.EnableUnhandledErrorCapture();
    engine->Log().Exception("lost", "");
    EXPECT_FALSE(crashes.Capturing());
    EXPECT_TRUE(crashes.Reports().empty());
}

// Turns each callback into one string of kind and payload, so a single vector comparison checks
// which callbacks ran, in what order and with what data.
struct Receiver : AttributionReceiver {
    std::vector<std::string> events;
    void onConversionDataSuccess(const std::string& d) override { events.push_back("conversion:" + d); }
    void onConversionDataFail(const std::string& e) override { events.push_back("conversionFail:" + e); }
    void onAppOpenAttribution(const std::string& d) override { events.push_back("appOpen:" + d); }
    void onAppOpenAttributionFailure(const std::string& e) override { events.push_back("appOpenFail:" + e); }
};

TEST_F(ServicesTest, AttributionAnswersInTheNextFrameAsTheProfileScripts) {
    // An object under conversionData reaches the receiver as compact JSON text, while the string
    // under appOpenError selects the failure callback instead of the success one.
    Profile({{"attribution", {{"conversionData", {{"media_source", "demo"}}}, {"appOpenError", "no link"}}}});
    Attribution attribution;
    Receiver receiver;
    attribution.Initialize(*engine, "devkey", "123", &receiver);
    attribution.Start();
    EXPECT_TRUE(receiver.events.empty()) << "nothing arrives inside Start";
    engine->Step();
    EXPECT_EQ(receiver.events, (std::vector<std::string>{"conversion:{\"media_source\":\"demo\"}", "appOpenFail:no link"}));
    engine->StepFrames(3);
    EXPECT_EQ(receiver.events.size(), 2u) << "each scripted event comes once";
}

TEST_F(ServicesTest, AttributionDropsEventsOfADetachedReceiverOrAGoneService) {
    Profile({{"attribution", {{"conversionData", "x"}}}});
    // Declared before both services, so it is destroyed after them and the raw pointer they hold
    // stays valid.
    Receiver receiver;
    {
        // The inner scope destroys the service between Start and the frame that would deliver its
        // answer. The pending answer must then neither reach the receiver nor touch the destroyed
        // service.
        Attribution gone;
        gone.Initialize(*engine, "k", "1", &receiver);
        gone.Start();
    }
    Attribution detached;
    detached.Initialize(*engine, "k", "1", &receiver);
    detached.Start();
    // Detaching after Start still has to work, so the receiver in force at delivery counts, not
    // the one known when the answer was queued.
    detached.SetReceiver(nullptr);
    engine->Step();
    EXPECT_TRUE(receiver.events.empty());
}

class AdvertisingTest : public ServicesTest {
protected:
    Advertising ads;
    std::vector<std::string> events;
    void Subscribe() { Subscribe(ads); }
    // Takes the service as a parameter so that a test can also subscribe one of its own. The
    // handlers capture the fixture and append to its events, whichever service calls them.
    void Subscribe(Advertising& target) {
        auto& s = target.Subscriptions();
        s.interstitialReady = [&] { events.push_back("ready"); };
        s.interstitialClosed = [&] { events.push_back("closed"); };
        s.rewardedVideoRewarded = [&](const std::string& p, const std::string&) { events.push_back("rewarded:" + p); };
        s.rewardedVideoLoadFailed = [&](const std::string&) { events.push_back("videoLoadFailed"); };
        s.rewardedVideoShowFailed = [&](const std::string&, const std::string&) { events.push_back("videoShowFailed"); };
        s.rewardedVideoClosed = [&](const std::string&) { events.push_back("videoClosed"); };
    }
};

TEST_F(AdvertisingTest, AnInterstitialLoadsShowsAndClosesOverFrames) {
    ads.Initialize(*engine, "0badf00d");
    Subscribe();
    ads.LoadInterstitial();
    EXPECT_FALSE(ads.IsInterstitialReady());
    engine->Step();
    EXPECT_TRUE(ads.IsInterstitialReady());
    // Showing uses up the loaded ad at once, so readiness drops before the closing event arrives
    // with the next frame.
    ads.ShowInterstitial();
    EXPECT_FALSE(ads.IsInterstitialReady());
    engine->Step();
    ads.ShowInterstitial(); // none ready: nothing happens
    engine->Step();
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "closed"}));
}

TEST_F(AdvertisingTest, RewardedVideosReportTheScriptedOutcome) {
    struct Case {
        nlohmann::json settings;
        std::vector<std::string> events;
    };
    // Empty settings give a reward under the default placement name, followed by the close. A
    // failed show or load brings no close event, and an unavailable video brings no event at all.
    // The "Bonus" placement is not in the expected text because that handler drops its arguments.
    const std::vector<Case> cases{
        {nlohmann::json::object(), {"rewarded:DefaultRewardedVideo", "videoClosed"}},
        {{{"rewardedOutcome", {"closed"}}}, {"videoClosed"}},
        {{{"rewardedOutcome", {"showFailed"}}, {"placement", "Bonus"}}, {"videoShowFailed"}},
        {{{"rewardedOutcome", {"loadFailed"}}}, {"videoLoadFailed"}},
        {{{"rewardedAvailable", false}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        Profile({{"advertising", c.settings}});
        // A new service for each row keeps earlier state out, but events belongs to the fixture
        // and has to be cleared by hand.
        Advertising a;
        a.Initialize(*engine, "k");
        Subscribe(a);
        events.clear();
        a.ShowRewardedVideo();
        engine->Step();
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(AdvertisingTest, LoadsFailSilentlyWhenTheProfileSaysSoAndPauseIsRecorded) {
    Profile({{"advertising", {{"interstitialLoads", false}}}});
    ads.Initialize(*engine, "k");
    Subscribe();
    ads.LoadInterstitial();
    engine->StepFrames(3);
    EXPECT_FALSE(ads.IsInterstitialReady());
    EXPECT_TRUE(events.empty());
    ads.OnApplicationPause(true);
    EXPECT_TRUE(ads.Paused());
    ads.OnApplicationPause(false);
    EXPECT_EQ(ads.Calls(), (std::vector<std::string>{"Initialize", "LoadInterstitial", "OnApplicationPause:true",
                                                     "OnApplicationPause:false"}));
}

} // namespace
