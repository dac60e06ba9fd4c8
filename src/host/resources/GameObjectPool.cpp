/*
 * Fills a stack of idle scene objects once, at construction; after that it grows only through
 * returns. Construction and returns share AddObjectToPool, so whatever is on the stack was
 * deactivated on its way in, and NextAvailableObject reverses that when it pops.
 */
#include "host/resources/GameObjectPool.h"

#include <fmt/format.h>

#include "host/core/Util.h"
#include "platform/engine/Scene.h"

namespace velmor {

using platform::SceneObject;

GameObjectPool::GameObjectPool(std::string name, Template objectTemplate, int initCount, int maximum, SceneObject* pool)
    : maxSize(maximum), poolSize(initCount), poolName(std::move(name)), poolRoot(pool),
      poolObjectTemplate(std::move(objectTemplate)) {
    // A copy that cannot be made is skipped: with no template and initCount 5, poolSize stays 5
    // while AvailableCount() is 0.
    for (int i = 0; i < initCount; ++i)
        if (SceneObject* go = NewObjectInstance()) AddObjectToPool(go);
}

SceneObject* GameObjectPool::NewObjectInstance() {
    if (!poolObjectTemplate || poolObjectTemplate->IsDestroyed() || !poolRoot) return nullptr;
    return poolObjectTemplate->Instantiate(poolRoot->GetScene());
}

void GameObjectPool::AddObjectToPool(SceneObject* go) {
    go->SetActive(false);
    availableObjStack.emplace_back(go);
    go->SetParent(poolRoot.Get(), /*keepWorld=*/false);
}

SceneObject* GameObjectPool::NextAvailableObject() {
    // An idle object destroyed by someone else is dropped rather than handed out.
    while (!availableObjStack.empty()) {
        // The pointer is read first because pop_back destroys the Ref it comes from.
        SceneObject* go = availableObjStack.back().Get();
        availableObjStack.pop_back();
        if (!go) continue;
        go->SetActive(true);
        return go;
    }
    Util::LogWarning("No object available & cannot grow pool: " + poolName);
    return nullptr;
}

void GameObjectPool::ReturnObjectToPool(const std::string& pool, SceneObject* po) {
    // The name is tested before the object, so a null under the right name is ignored silently,
    // while under a wrong name it still logs the error.
    if (poolName == pool) {
        if (po) AddObjectToPool(po);
    } else {
        Util::LogError(fmt::format("Trying to add object to incorrect pool {0} ", poolName));
    }
}

} // namespace velmor
