/*
 * Passes requests for advertisements to the platform's service and routes the service's events
 * back to one stored callback per kind. init has to run first, since it subscribes the handlers
 * and loads the first interstitial. A successful show on a mobile platform then leaves its
 * callback in AdState, where the later event finds it. Both that state and the service are looked
 * up in the current application context on every use.
 */
#include "host/services/AdManager.h"

#include "host/core/AppContext.h"
#include "platform/services/Advertising.h"

namespace velmor {

namespace {
// The build's application key at the mediation service, used when the installation sets none.
constexpr const char* DefaultAppKey = "a3f91c07";

struct AdState {
    AdManager::Callback _callback;             // of the latest rewarded video shown
    AdManager::Callback _callbackInterstitial; // of the latest interstitial shown
};

AdState& State() { return AppContext::Current().State<AdState>(); }
platform::services::Advertising& Service() { return AppContext::Current().State<platform::services::Advertising>(); }
bool ShowsAds() { return AppContext::Current().GetEngine().Profile().IsMobile(); }

void Report(const AdManager::Callback& callback, const char* word) {
    // Callers may pass no callback, and calling an empty std::function would throw.
    if (callback) callback(word);
}
} // namespace

void AdManager::init() {
    platform::Engine& engine = AppContext::Current().GetEngine();
    auto& ads = Service();
    ads.Initialize(engine, engine.Installation().Get(AppKeySetting, DefaultAppKey));
    // Must stay a reference: the assignments below have to reach the service's own subscriptions,
    // not a copy. They come before Fetch, so the first load already finds its handlers in place.
    auto& on = ads.Subscriptions();
    on.interstitialReady = &InterstitialAdReadyEvent;
    on.interstitialClosed = &InterstitialAdClosedEvent;
    on.rewardedVideoRewarded = &RewardedVideoAdRewardedEvent;
    on.rewardedVideoLoadFailed = &RewardedVideoAdLoadFailedEvent;
    on.rewardedVideoShowFailed = &RewardedVideoAdShowFailedEvent;
    on.rewardedVideoClosed = &RewardedVideoAdClosedEvent;
    Fetch();
}

void AdManager::Fetch() { Service().LoadInterstitial(); }

bool AdManager::ShowInterstitial(Callback callback) {
    if (!ShowsAds()) {
        // The callback runs before this function returns and is not stored.
        Report(callback, "success");
        return true;
    }
    auto& ads = Service();
    if (!ads.IsInterstitialReady()) {
        // Asking for a load here gives a later attempt something to show.
        Fetch();
        return false;
    }
    ads.ShowInterstitial();
    State()._callbackInterstitial = std::move(callback);
    return true;
}

bool AdManager::Show(Callback callback) {
    if (!ShowsAds()) {
        Report(callback, "success");
        return true;
    }
    auto& ads = Service();
    // Unlike ShowInterstitial, this path requests no load.
    if (!ads.IsRewardedVideoAvailable()) return false;
    ads.ShowRewardedVideo();
    State()._callback = std::move(callback);
    return true;
}

void AdManager::OnApplicationPause(bool isPaused) { Service().OnApplicationPause(isPaused); }

// --- the service's events ----------------------------------------------------------------------
// A callback may show the next advertisement and so replace itself: each is called on a copy.

void AdManager::InterstitialAdReadyEvent() {}

void AdManager::InterstitialAdClosedEvent() {
    Callback callback = State()._callbackInterstitial;
    Report(callback, "success");
    // The interstitial just closed is used up, so the next one is requested once the callback has
    // run.
    Fetch();
}

void AdManager::RewardedVideoAdRewardedEvent(const std::string&, const std::string&) {
    Callback callback = State()._callback;
    Report(callback, "success");
}

// The callback stays stored after a reward, so one video can report twice, "success" for the
// reward and "closed" for the close.
void AdManager::RewardedVideoAdClosedEvent(const std::string&) {
    Callback callback = State()._callback;
    Report(callback, "closed");
}

void AdManager::RewardedVideoAdShowFailedEvent(const std::string&, const std::string&) {
    Callback callback = State()._callback;
    Report(callback, "failed");
}

// A load can fail before any video was shown. The stored callback is then empty and Report does
// nothing.
void AdManager::RewardedVideoAdLoadFailedEvent(const std::string&) {
    Callback callback = State()._callback;
    Report(callback, "failed");
}

} // namespace velmor
