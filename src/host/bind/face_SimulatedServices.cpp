// Engine.Advertising: the simulated advertising service driven from scripts (docs/services.md),
// so a script can play out what a real network would do: an interstitial becomes ready or is
// closed, a rewarded video is rewarded, closed or fails.
#include "host/core/AppContext.h"
#include "host/bind/Bindings.h"
#include "platform/services/Advertising.h"

namespace velmor {

namespace {
platform::services::Advertising& Ads() { return AppContext::Current().State<platform::services::Advertising>(); }
} // namespace

void BindSimulatedServices(platform::lua::Registry& r) {
    r.Library("Engine", "Advertising")
        .StaticMethod("InterstitialReady", [] { Ads().SimulateInterstitialReady(); })
        .StaticMethod("InterstitialClosed", [] { Ads().SimulateInterstitialClosed(); })
        .StaticMethod("Rewarded", [] { Ads().SimulateRewarded(); })
        .StaticMethod("RewardedClosed", [] { Ads().SimulateRewardedClosed(); })
        .StaticMethod("RewardedShowFailed", [] { Ads().SimulateRewardedShowFailed(); })
        .StaticMethod("RewardedLoadFailed", [] { Ads().SimulateRewardedLoadFailed(); })
        .StaticMethod("SetRewardedAvailable", [](bool available) { Ads().SetRewardedAvailable(available); })
        .StaticMethod("IsInterstitialReady", [] { return Ads().IsInterstitialReady(); });
}

} // namespace velmor
