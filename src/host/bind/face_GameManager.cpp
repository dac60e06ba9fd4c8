// Velmor.GameManager: SetTarvoUserId (static), CheckExtractResource, OnResourceInited,
// PostData, Ping.
#include "host/core/Manager.h"
#include "host/bind/StartupBindings.h"
#include "host/startup/GameManager.h"

namespace velmor {

void BindGameManager(platform::lua::Registry& r) {
    // SetTarvoUserId is the only static entry and needs no instance; the other four are called on
    // a GameManager object. Naming Manager as the base ties the class to the one registered in the
    // global table.
    r.Class<GameManager, Manager>("Velmor", "GameManager")
        .StaticMethod("SetTarvoUserId", &GameManager::SetTarvoUserId)
        .Method("CheckExtractResource", &GameManager::CheckExtractResource)
        .Method("OnResourceInited", &GameManager::OnResourceInited)
        .Method("PostData", &GameManager::PostData)
        .Method("Ping", &GameManager::Ping);
}

} // namespace velmor
