#pragma once
// The scene: owner of every scene object, in root order, plus the layer names.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/SceneObject.h"

namespace velmor::platform {

class Engine;

class Scene {
public:
    explicit Scene(Engine& engine);
    ~Scene();

    // The name of an object made without one.
    static constexpr const char* kDefaultObjectName = "New Object";

    Engine& GetEngine() const { return m_Engine; }

    // Creates an active object at the root, or as the last child of `parent` (keeping its
    // local placement at the origin). Throws std::invalid_argument when that would nest the
    // tree deeper than SceneObject::kMaxDepth.
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);

    // The first object with this name that is active in the hierarchy, roots in order,
    // depth first; a name containing "/" is a path from a root. nullptr when none.
    SceneObject* Find(std::string_view name) const;
    const std::vector<SceneObject*>& Roots() const { return m_Roots; }
    size_t ObjectCount() const { return m_Objects.size(); }

    // Destruction at the end of the current frame (after the end-of-frame routines).
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    // Destruction now: OnDisable/OnDestroy of its components (newest first) and of every
    // descendant run inside this call, then every handle on them compares equal to none.
    void DestroyImmediate(SceneObject* object);
    void DestroyImmediate(Component* component);

    // Layers by name: 32 slots; "Default" is 0 and "UI" is 5 unless renamed.
    int LayerFromName(std::string_view name) const; // -1 when unknown
    const std::string& LayerName(int layer) const;
    void SetLayerName(int layer, std::string name);

    // Change counters, so that caches of the scene (the UI's hit targets) know in one
    // comparison whether they still hold. The hierarchy counter grows when an object is
    // created, destroyed, re-parented or re-ordered among its siblings, when its activity in
    // the hierarchy changes, and when a component is added, removed, enabled or disabled; the
    // placement counter when a local position or scale changes, an object is re-parented,
    // or a UI rectangle changes shape.
    uint64_t HierarchyRevision() const { return m_HierarchyRevision; }
    uint64_t PlacementRevision() const { return m_PlacementRevision; }
    void TouchHierarchy() { ++m_HierarchyRevision; }
    void TouchPlacement() { ++m_PlacementRevision; }

    // Frame loop use only.
    void FlushDestroyed();
    // Destroys every root object that does not survive a scene change.
    void Unload();
    // Application end: destroys every object, survivors too, with their hooks; the newest
    // root first.
    void DestroyAll();
    void AddRoot(SceneObject* o);
    void RemoveRoot(SceneObject* o);
    // Destroys `object`'s tree; `dyingParent` is its parent when that is being destroyed
    // too (the parent then takes its children out of its list in one sweep).
    void DestroyTree(SceneObject* object, SceneObject* dyingParent);
    // Keeps a removed component's memory until the end of the frame.
    void Bury(std::unique_ptr<Component> component);

private:
    Engine& m_Engine;
    std::unordered_map<SceneObject*, std::unique_ptr<SceneObject>> m_Objects;
    std::vector<SceneObject*> m_Roots;
    bool m_DeferRootRemoval = false; // DestroyAll sweeps the roots once instead
    std::vector<Ref<Object>> m_PendingDestroy;
    std::vector<std::unique_ptr<SceneObject>> m_Graveyard;
    std::vector<std::unique_ptr<Component>> m_ComponentGraveyard;
    std::array<std::string, 32> m_LayerNames;
    uint64_t m_HierarchyRevision = 1;
    uint64_t m_PlacementRevision = 1;
};

} // namespace velmor::platform
