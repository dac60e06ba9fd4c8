#pragma once
// Advertising for the scripts: an interstitial and a rewarded video, each reporting its
// outcome to a callback with "success", "closed" or "failed". On Android and iOS the
// advertising service (platform/services/Advertising.h) shows them and AdManager keeps one
// interstitial loaded; on every other platform nothing is shown and each request succeeds
// at once.
//
// All members are static; the state belongs to the application context. The callback of
// the latest rewarded video (and of the latest interstitial) shown is kept until the next
// one of its kind is shown, never cleared: a later event of that kind reaches it. Main thread.
#include <functional>
#include <string>

namespace velmor {

class AdManager {
public:
    using Callback = std::function<void(const std::string&)>;
    static constexpr const char* AppKeySetting = "AdAppKey";

    // Starts the service with the application key, subscribes the six handlers (interstitial
    // ready, interstitial closed, rewarded, rewarded load failed, rewarded show failed,
    // rewarded closed) and loads an interstitial. The game manager calls it once.
    static void init();
    // Asks the service to load an interstitial.
    static void Fetch();
    // Shows the ready interstitial and keeps `callback` for its close ("success"); with none
    // ready, loads one and returns false without keeping or calling `callback`.
    static bool ShowInterstitial(Callback callback);
    // Shows an available rewarded video and keeps `callback` for its events ("success" when
    // rewarded, "closed", "failed"); returns false when none is available.
    static bool Show(Callback callback);
    static void OnApplicationPause(bool isPaused);

private:
    static void InterstitialAdReadyEvent();
    static void InterstitialAdClosedEvent();
    static void RewardedVideoAdRewardedEvent(const std::string& placement, const std::string& adInfo);
    static void RewardedVideoAdLoadFailedEvent(const std::string& error);
    static void RewardedVideoAdShowFailedEvent(const std::string& error, const std::string& adInfo);
    static void RewardedVideoAdClosedEvent(const std::string& adInfo);
};

} // namespace velmor
