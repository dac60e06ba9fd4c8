/*
 * Simulates an advertising service: no advert is shown, and the results come from the
 * "advertising" settings of the engine's profile. Load and show requests check the state, then
 * pass their callbacks through Later() to the engine's input queue. Initialize must come first,
 * since without an engine those requests do nothing. The Simulate methods skip the queue and call
 * the handlers directly. Requests are logged before their checks, so the call list also holds
 * ignored ones.
 */
#include "platform/services/Advertising.h"

#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/services/ServiceSettings.h"

namespace velmor::platform::services {

namespace {
nlohmann::json Settings(Engine* engine) {
    return engine ? SettingsOf(engine->Profile(), "advertising") : nlohmann::json::object();
}
} // namespace

// Callbacks already posted may outlive this object; they share this pointer and do nothing once it
// is null.
Advertising::~Advertising() { *m_Self = nullptr; }

void Advertising::Initialize(Engine& engine, const std::string& appKey) {
    m_Calls.push_back("Initialize");
    m_Engine = &engine;
    m_AppKey = appKey;
}

void Advertising::Later(std::function<void(Advertising&)> fn) {
    if (!m_Engine) return;
    // Posted work holds a weak reference instead of `this`, so it neither keeps the object in use
    // nor reaches it after destruction.
    std::weak_ptr<Advertising*> self = m_Self;
    m_Engine->PostInput([self, fn = std::move(fn)] {
        if (auto s = self.lock(); s && *s) fn(**s);
    });
}

void Advertising::LoadInterstitial() {
    m_Calls.push_back("LoadInterstitial");
    // One load at a time: a repeat while loading or ready is logged but raises no second event.
    if (!m_Engine || m_InterstitialReady || m_InterstitialLoading) return;
    if (!BoolField(Settings(m_Engine), "interstitialLoads", true)) return;
    m_InterstitialLoading = true;
    Later([](Advertising& ads) {
        // Both flags change before the handler runs, so it can call ShowInterstitial() at once.
        ads.m_InterstitialLoading = false;
        ads.m_InterstitialReady = true;
        if (ads.m_Events.interstitialReady) ads.m_Events.interstitialReady();
    });
}

void Advertising::ShowInterstitial() {
    m_Calls.push_back("ShowInterstitial");
    if (!m_InterstitialReady) return;
    // Cleared before the close event, so each show needs a new load and the close handler may
    // start one.
    m_InterstitialReady = false;
    Later([](Advertising& ads) {
        if (ads.m_Events.interstitialClosed) ads.m_Events.interstitialClosed();
    });
}

bool Advertising::IsRewardedVideoAvailable() const {
    if (!m_Engine) return false;
    // A value set on the object wins over the settings; with neither, videos are available.
    return m_RewardedAvailable ? *m_RewardedAvailable : BoolField(Settings(m_Engine), "rewardedAvailable", true);
}

void Advertising::ShowRewardedVideo() {
    m_Calls.push_back("ShowRewardedVideo");
    if (!IsRewardedVideoAvailable()) return;
    nlohmann::json settings = Settings(m_Engine);
    // By default the reward arrives before the close. A "rewardedOutcome" list replaces this whole
    // sequence: ["showFailed"] reports just that failure.
    std::vector<std::string> outcome{"rewarded", "closed"};
    if (auto it = settings.find("rewardedOutcome"); it != settings.end()) {
        // A wrong type throws here, in the caller, before anything is posted.
        if (!it->is_array()) throw std::invalid_argument("services setting \"rewardedOutcome\" must be a list of words");
        outcome = it->get<std::vector<std::string>>();
    }
    Later([outcome](Advertising& ads) {
        for (const auto& word : outcome) ads.ReportRewarded(word);
    });
}

// Turns one outcome word into its event. The settings are read again at delivery, and without an
// engine the default placement and "{}" are used.
void Advertising::ReportRewarded(const std::string& word) {
    nlohmann::json settings = Settings(m_Engine);
    std::string placement = TextField(settings, "placement").value_or("DefaultRewardedVideo");
    std::string adInfo = TextField(settings, "adInfo").value_or("{}");
    if (word == "rewarded") {
        if (m_Events.rewardedVideoRewarded) m_Events.rewardedVideoRewarded(placement, adInfo);
    } else if (word == "closed") {
        if (m_Events.rewardedVideoClosed) m_Events.rewardedVideoClosed(adInfo);
    } else if (word == "showFailed") {
        if (m_Events.rewardedVideoShowFailed) m_Events.rewardedVideoShowFailed("Show failed (simulated)", adInfo);
    } else if (word == "loadFailed") {
        DeliverRewardedVideoLoadFailed("Load failed (simulated)");
    } else {
        // An unknown word is found only when its turn comes, so events for the words before it
        // have already been raised.
        throw std::invalid_argument("unknown rewarded-video outcome \"" + word + "\"");
    }
}

void Advertising::DeliverRewardedVideoLoadFailed(const std::string& error) {
    if (m_Events.rewardedVideoLoadFailed) m_Events.rewardedVideoLoadFailed(error);
}

// Needs neither Initialize nor a load, and leaves the flags as a finished load would.
void Advertising::SimulateInterstitialReady() {
    m_InterstitialLoading = false;
    m_InterstitialReady = true;
    if (m_Events.interstitialReady) m_Events.interstitialReady();
}

void Advertising::SimulateInterstitialClosed() {
    m_InterstitialReady = false;
    if (m_Events.interstitialClosed) m_Events.interstitialClosed();
}

// These share the word table with queued outcomes, so both routes raise the same events with the
// same arguments.
void Advertising::SimulateRewarded() { ReportRewarded("rewarded"); }
void Advertising::SimulateRewardedClosed() { ReportRewarded("closed"); }
void Advertising::SimulateRewardedShowFailed() { ReportRewarded("showFailed"); }
void Advertising::SimulateRewardedLoadFailed() { ReportRewarded("loadFailed"); }

void Advertising::OnApplicationPause(bool isPaused) {
    // The argument is part of the logged text, so pausing and resuming can be told apart.
    m_Calls.push_back(isPaused ? "OnApplicationPause:true" : "OnApplicationPause:false");
    m_Paused = isPaused;
}

} // namespace velmor::platform::services
