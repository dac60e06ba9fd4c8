#pragma once
// Scene objects: named nodes of the scene hierarchy that carry components. Each has an
// active flag (its own) and is active in the hierarchy when it and every ancestor are
// active; a layer; a local position and scale relative to its parent.
//
// The scene owns every scene object; hold Ref<SceneObject> to keep one across frames.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class Scene;
class Engine;

class SceneObject : public Object {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    const char* KindName() const override { return "SceneObject"; }
    Scene& GetScene() const { return *m_Scene; }
    Engine& GetEngine() const;

    // --- activity ----------------------------------------------------------------------
    bool ActiveSelf() const { return m_ActiveSelf; }
    bool ActiveInHierarchy() const { return m_ActiveInHierarchy; }
    // Runs OnCreate/OnEnable or OnDisable on the components of every node whose activity
    // in the hierarchy changes; deactivation stops their routines.
    void SetActive(bool active);

    // --- layer -------------------------------------------------------------------------
    int Layer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    // False (layer unchanged) when no layer has that name.
    bool SetLayerByName(std::string_view name);

    // --- hierarchy ---------------------------------------------------------------------
    SceneObject* Parent() const { return m_Parent; }
    const std::vector<SceneObject*>& Children() const { return m_Children; }
    size_t ChildCount() const { return m_Children.size(); }
    SceneObject* Child(size_t index) const { return index < m_Children.size() ? m_Children[index] : nullptr; }
    // Moves the node under `parent` (nullptr: the scene root), as the last child.
    // keepWorld: the world position and scale stay; otherwise the local ones stay.
    // Throws std::invalid_argument when `parent` is this object or below it, or when the tree
    // would nest deeper than kMaxDepth levels.
    void SetParent(SceneObject* parent, bool keepWorld = true);
    // How deep a tree may nest: a root is at depth 0, its children at 1. Trees are walked
    // recursively in many places (activation, finding, drawing, dumping), so nesting is held
    // where it would exceed this rather than letting a walk run out of stack.
    static constexpr size_t kMaxDepth = 1000;
    size_t Depth() const;
    // Levels below this object (0 for a leaf); the walk stops once past `stopAt`.
    size_t Height(size_t stopAt = SIZE_MAX) const;
    size_t SiblingIndex() const;
    void SetSiblingIndex(size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A direct child by name, or a slash path of names below this node ("a/b/c"); inactive
    // nodes are found too. nullptr when nothing matches.
    SceneObject* Find(std::string_view path) const;
    bool IsChildOf(const SceneObject* ancestor) const;
    // Slash path of names from the root down to this node.
    std::string Path() const;

    // --- placement ---------------------------------------------------------------------
    Vec3 LocalPosition() const { return m_LocalPosition; }
    void SetLocalPosition(Vec3 p);
    Vec3 LocalScale() const { return m_LocalScale; }
    void SetLocalScale(Vec3 s);
    // World placement composes parents' scales and positions (no rotation).
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    Vec3 WorldScale() const;

    // --- scene change ------------------------------------------------------------------
    // Root objects marked so survive Engine::LoadScene (with their children).
    void MarkSurviveSceneChange() { m_SurvivesSceneChange = true; }
    bool SurvivesSceneChange() const;

    // --- components --------------------------------------------------------------------
    // Adds a component; its OnCreate (and OnEnable) run inside this call when the object is
    // active in the hierarchy. Components are destroyed in the reverse order: the newest
    // first, while the ones added before it are still alive.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        AddComponent(std::move(owned));
        return raw->IsDestroyed() ? nullptr : raw;
    }
    Component* AddComponent(std::unique_ptr<Component> component);
    template <class T>
    T* GetComponent() const {
        for (const auto& c : m_Components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_Components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    // Depth first, this node first; inactive nodes only when includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !m_ActiveInHierarchy) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (SceneObject* c : m_Children)
            if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    size_t ComponentCount() const { return m_Components.size(); }
    Component* ComponentAt(size_t i) const { return i < m_Components.size() ? m_Components[i].get() : nullptr; }

private:
    friend class Scene;
    friend class Component;
    void WorldPlacement(Vec3& position, Vec3& scale) const;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !m_ActiveInHierarchy) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (SceneObject* c : m_Children) c->CollectInChildren<T>(out, includeInactive);
    }
    void UpdateActiveInHierarchy(bool parentActive);
    void NotifyParentChanged();
    void Detach();
    void RemoveComponent(Component* c); // deletes it

    Scene* m_Scene;
    SceneObject* m_Parent = nullptr;
    std::vector<SceneObject*> m_Children;
    std::vector<std::unique_ptr<Component>> m_Components;
    Vec3 m_LocalPosition{};
    Vec3 m_LocalScale = Vec3::One();
    int m_Layer = 0;
    bool m_ActiveSelf = true;
    bool m_ActiveInHierarchy = true;
    bool m_SurvivesSceneChange = false;
    bool m_PendingDestroy = false;
};

} // namespace velmor::platform
