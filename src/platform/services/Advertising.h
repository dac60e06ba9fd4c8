#pragma once
// The advertising mediation service, simulated. Loads and shows complete in the next frame,
// on the main thread, and report through the subscribed events like a real mediation SDK.
//
// Profile settings (services.advertising), every one optional:
//   "interstitialLoads": bool (true)   a load makes an interstitial ready next frame, with
//                                       the "interstitial ready" event; false: loads fail
//                                       silently and none is ever ready;
//   "rewardedAvailable": bool (true)   whether a rewarded video is available to show;
//   "rewardedOutcome": [words]         the events a shown rewarded video reports, in order,
//                                       each one of "rewarded", "closed", "showFailed",
//                                       "loadFailed" (default ["rewarded", "closed"]);
//   "placement": text ("DefaultRewardedVideo"), "adInfo": text or JSON ("{}").
//
// Main thread only. One instance per application.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::platform {
class Engine;
}

namespace velmor::platform::services {

class Advertising {
public:
    // The service's events; each has at most one subscriber (a later subscription replaces).
    struct Events {
        std::function<void()> interstitialReady;
        std::function<void()> interstitialClosed;
        std::function<void(const std::string& placement, const std::string& adInfo)> rewardedVideoRewarded;
        std::function<void(const std::string& error)> rewardedVideoLoadFailed;
        std::function<void(const std::string& error, const std::string& adInfo)> rewardedVideoShowFailed;
        std::function<void(const std::string& adInfo)> rewardedVideoClosed;
    };

    Advertising() = default;
    ~Advertising();
    Advertising(const Advertising&) = delete;
    Advertising& operator=(const Advertising&) = delete;

    // Starts the service with the application key (an installation setting, never logged).
    void Initialize(Engine& engine, const std::string& appKey);
    Events& Subscriptions() { return m_Events; }

    void LoadInterstitial();
    bool IsInterstitialReady() const { return m_InterstitialReady; }
    // Shows the ready interstitial; it closes in the next frame. Nothing happens when none is ready.
    void ShowInterstitial();
    bool IsRewardedVideoAvailable() const;
    // Shows a rewarded video; its scripted events follow in the next frame. Nothing
    // happens when none is available.
    void ShowRewardedVideo();
    void OnApplicationPause(bool isPaused);

    // The simulated service reporting a rewarded-video load failure now (tools and tests).
    void DeliverRewardedVideoLoadFailed(const std::string& error);

    // --- driving the simulated back end (tests, and scripts through Engine.Advertising) -------
    // Each acts now, on the calling (main) thread, as the real service would report it.
    // An interstitial becomes ready ("interstitial ready" event), loaded or not.
    void SimulateInterstitialReady();
    // The shown interstitial is closed ("interstitial closed" event).
    void SimulateInterstitialClosed();
    // The rewarded video earns its reward / is closed / fails to show / fails to load.
    void SimulateRewarded();
    void SimulateRewardedClosed();
    void SimulateRewardedShowFailed();
    void SimulateRewardedLoadFailed();
    // Overrides the profile's "rewardedAvailable" from now on.
    void SetRewardedAvailable(bool available) { m_RewardedAvailable = available; }

    // --- what the simulated back end recorded ----------------------------------------------
    bool Initialized() const { return m_Engine != nullptr; }
    const std::string& AppKey() const { return m_AppKey; }
    bool Paused() const { return m_Paused; }
    // Every operation in call order: "Initialize", "LoadInterstitial", "ShowInterstitial",
    // "ShowRewardedVideo", "OnApplicationPause:true" / "OnApplicationPause:false".
    const std::vector<std::string>& Calls() const { return m_Calls; }

private:
    // Runs `fn` in the next frame unless the service is gone by then.
    void Later(std::function<void(Advertising&)> fn);
    void ReportRewarded(const std::string& word);

    Engine* m_Engine = nullptr;
    std::string m_AppKey;
    Events m_Events;
    bool m_InterstitialReady = false;
    bool m_InterstitialLoading = false;
    bool m_Paused = false;
    std::optional<bool> m_RewardedAvailable;
    std::vector<std::string> m_Calls;
    std::shared_ptr<Advertising*> m_Self = std::make_shared<Advertising*>(this);
};

} // namespace velmor::platform::services
