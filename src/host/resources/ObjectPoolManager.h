#pragma once
// The object-pool manager: named pools of scene objects (GameObjectPool) under one root
// node, "ObjectPool", made on first use below the manager's own object; and named pools of
// plain objects (ObjectPool<T>), kept by name with their element type. A pool lives until a
// pool of the same name replaces it. Failures are log lines, never exceptions. Not visible
// to scripts. Main thread only.
#include <any>
#include <map>
#include <memory>
#include <string>

#include "host/core/Manager.h"
#include "host/core/Util.h"
#include "host/resources/GameObjectPool.h"
#include "host/resources/ObjectPool.h"

namespace velmor {

class ObjectPoolManager : public Manager {
public:
    const char* KindName() const override { return "ObjectPoolManager"; }

    // The parent of every pooled object, made again when it has been destroyed.
    platform::SceneObject* PoolRootObject();

    // --- pools of scene objects -------------------------------------------------------------
    // Replaces an earlier pool of that name (whose idle objects stay under the root).
    // Callers that keep the pool share it, so a replaced pool stays usable to them.
    std::shared_ptr<GameObjectPool> CreatePool(const std::string& poolName, int initSize, int maxSize,
                                               GameObjectPool::Template tmpl);
    GameObjectPool* GetPool(const std::string& poolName);
    // An active object of the pool; none, with a warning, when the pool has no idle object,
    // or with an error when there is no such pool.
    platform::SceneObject* Get(const std::string& poolName);
    void Release(const std::string& poolName, platform::SceneObject* go);

    // --- pools of plain objects, by name and element type ---------------------------------
    // Replaces an earlier pool of that name, of any element type.
    template <class T>
    std::shared_ptr<ObjectPool<T>> CreatePool(const std::string& poolName, typename ObjectPool<T>::Action actionOnGet,
                                              typename ObjectPool<T>::Action actionOnRelease) {
        auto pool = std::make_shared<ObjectPool<T>>(std::move(actionOnGet), std::move(actionOnRelease));
        m_ObjectPools[poolName] = pool;
        return pool;
    }
    // The pool of that name when its element type is T, else none.
    template <class T>
    std::shared_ptr<ObjectPool<T>> GetPool(const std::string& poolName) {
        auto it = m_ObjectPools.find(poolName);
        if (it == m_ObjectPools.end()) return nullptr;
        auto* pool = std::any_cast<std::shared_ptr<ObjectPool<T>>>(&it->second);
        return pool ? *pool : nullptr;
    }
    // As for scene objects: none with the error "Invalid pool name specified: " + name when
    // there is no pool of that name and type.
    template <class T>
    T Get(const std::string& poolName) {
        if (auto pool = GetPool<T>(poolName)) return pool->Get();
        Util::LogError("Invalid pool name specified: " + poolName);
        return T{};
    }
    template <class T>
    void Release(const std::string& poolName, T element) {
        if (auto pool = GetPool<T>(poolName)) pool->Release(std::move(element));
        else Util::LogWarning("No pool available with name: " + poolName);
    }

    // Fields, in declared order.
    platform::Ref<platform::SceneObject> m_PoolRootObject;
    std::map<std::string, std::any> m_ObjectPools; // each a shared_ptr<ObjectPool<T>>
    std::map<std::string, std::shared_ptr<GameObjectPool>> m_GameObjectPools;
};

} // namespace velmor
