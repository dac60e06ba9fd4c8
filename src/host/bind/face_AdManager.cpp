// AdManager (global table): its five static operations and New. A script passes a function
// taking the outcome word; AdManager keeps it until the next advertisement of its kind.
#include "host/bind/Bindings.h"
#include "host/services/AdManager.h"

namespace velmor {

void BindAdManager(platform::lua::Registry& r) {
    r.Class<AdManager>("", "AdManager")
        .Method("init", &AdManager::init)
        .Method("Fetch", &AdManager::Fetch)
        .Method("ShowInterstitial", &AdManager::ShowInterstitial)
        .Method("Show", &AdManager::Show)
        .Method("OnApplicationPause", &AdManager::OnApplicationPause)
        .Constructor<>();
}

} // namespace velmor
