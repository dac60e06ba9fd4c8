#pragma once
// A pool of scene objects made from one template: `poolSize` inactive copies are made under
// the pool's root when the pool is created, and no more ever. Handed-out objects are active
// and belong to the caller; the pool keeps no record of them. Giving back has no upper
// limit (maxSize is stored, not consulted). Warnings and errors go to the engine log.
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ObjectTemplate.h"
#include "platform/engine/SceneObject.h"

namespace velmor {

class GameObjectPool {
public:
    using Template = std::shared_ptr<platform::ObjectTemplate>;

    // Makes `initCount` copies (none when below 1).
    GameObjectPool(std::string poolName, Template poolObjectTemplate, int initCount, int maxSize,
                   platform::SceneObject* pool);

    // The idle object given back last, activated (it stays under the root until the caller
    // moves it); none with a warning when no idle object is left.
    platform::SceneObject* NextAvailableObject();
    // Takes `po` back when `pool` is this pool's name (exactly); otherwise logs an error.
    void ReturnObjectToPool(const std::string& pool, platform::SceneObject* po);

    size_t AvailableCount() const { return availableObjStack.size(); }

    // Fields, in declared order.
    int maxSize;
    int poolSize;
    std::string poolName;
    platform::Ref<platform::SceneObject> poolRoot;
    Template poolObjectTemplate;
    std::vector<platform::Ref<platform::SceneObject>> availableObjStack; // top: back

private:
    platform::SceneObject* NewObjectInstance();
    void AddObjectToPool(platform::SceneObject* go);
};

// A serialisable description of a pool; nothing reads it.
struct PoolInfo {
    std::string poolName;
    std::shared_ptr<platform::ObjectTemplate> template_; // `template`
    int poolSize = 0;
    bool fixedSize = false;
};

} // namespace velmor
