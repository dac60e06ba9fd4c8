/*
 * Keeps pools of scene objects in a map by name and hands each take and return to the pool found
 * there. CreatePool fills the map and gives each new pool the same root as parent, which
 * PoolRootObject makes on demand. Get and Release look the name up first, so without an earlier
 * CreatePool they just log.
 */
#include "host/resources/ObjectPoolManager.h"

#include "host/core/BaseManagers.h"
#include "platform/engine/Scene.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::ObjectPoolManager* Base::ObjPoolManager() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }

using platform::SceneObject;

SceneObject* ObjectPoolManager::PoolRootObject() {
    if (!m_PoolRootObject) {
        SceneObject* root = Owner().GetScene().CreateObject("ObjectPool");
        // Keeping the world placement recomputes the local one, so scale and position are reset
        // after this call, not before.
        root->SetParent(&Owner(), /*keepWorld=*/true);
        root->SetLocalScale(platform::Vec3::One());
        root->SetLocalPosition({0, 0, 0});
        m_PoolRootObject = root;
    }
    return m_PoolRootObject.Get();
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName, int initSize, int maxSize,
                                                              GameObjectPool::Template tmpl) {
    auto pool = std::make_shared<GameObjectPool>(poolName, std::move(tmpl), initSize, maxSize, PoolRootObject());
    m_GameObjectPools[poolName] = pool;
    return pool;
}

// The pointer is borrowed: once CreatePool replaces the name, it stays valid just while a caller
// shares the old pool.
GameObjectPool* ObjectPoolManager::GetPool(const std::string& poolName) {
    auto it = m_GameObjectPools.find(poolName);
    return it == m_GameObjectPools.end() ? nullptr : it->second.get();
}

SceneObject* ObjectPoolManager::Get(const std::string& poolName) {
    GameObjectPool* pool = GetPool(poolName);
    if (!pool) {
        Util::LogError("Invalid pool name specified: " + poolName);
        return nullptr;
    }
    SceneObject* go = pool->NextAvailableObject();
    if (!go) Util::LogWarning("No object available in pool. Consider setting fixedSize to false.: " + poolName);
    return go;
}

void ObjectPoolManager::Release(const std::string& poolName, SceneObject* go) {
    if (GameObjectPool* pool = GetPool(poolName)) pool->ReturnObjectToPool(poolName, go);
    else Util::LogWarning("No pool available with name: " + poolName);
}

} // namespace velmor
