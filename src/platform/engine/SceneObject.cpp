/*
 * Implements a node of the scene tree: its links to parent and children, its cached activity, its
 * placement and its components. Activity is stored per node and pushed down the tree when a flag
 * or a parent changes, whereas world position and scale are not stored but worked out from the
 * root on request. Changes to structure or placement are reported to the scene through
 * TouchHierarchy and TouchPlacement. Component hooks can run in the middle of an operation, so
 * links are put in order before hooks are called, and the loops that call them tolerate lists that
 * change.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace velmor::platform {

// Links the object to nothing yet: it is in no child list and not among the scene's roots until
// other code puts it there.
SceneObject::SceneObject(Scene& scene, std::string name) : m_Scene(&scene) {
    AssignInstanceId(scene.GetEngine().NextObjectId());
    SetName(std::move(name));
}

SceneObject::~SceneObject() = default;

Engine& SceneObject::GetEngine() const { return m_Scene->GetEngine(); }

void SceneObject::SetActive(bool active) {
    if (m_ActiveSelf == active || IsDestroyed()) return;
    m_ActiveSelf = active;
    // A root has no parent to hold it back, so it counts as having an active one.
    UpdateActiveInHierarchy(m_Parent ? m_Parent->m_ActiveInHierarchy : true);
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && m_ActiveSelf;
    // Ends the walk where nothing changes. A child switched off by its own flag stays inactive
    // when its parent goes off, so its subtree needs no visit.
    if (now == m_ActiveInHierarchy) return;
    m_ActiveInHierarchy = now;
    m_Scene->TouchHierarchy();
    // Hooks may add or remove components: walk by index over what is there now.
    for (size_t i = 0; i < m_Components.size(); ++i) m_Components[i]->RefreshLive();
    // Iterates a copy, since hooks run further down may reparent nodes and change m_Children.
    auto children = m_Children;
    for (SceneObject* c : children)
        if (!c->IsDestroyed()) c->UpdateActiveInHierarchy(m_ActiveInHierarchy);
}

bool SceneObject::SetLayerByName(std::string_view name) {
    int layer = m_Scene->LayerFromName(name);
    if (layer < 0) return false;
    m_Layer = layer;
    return true;
}

// Leaves the object in neither a child list nor the root list; SetParent must link it again
// straight afterwards.
void SceneObject::Detach() {
    if (m_Parent) {
        auto& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_Parent = nullptr;
    } else {
        m_Scene->RemoveRoot(this);
    }
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
    if (parent == m_Parent && parent) return;
    // A cycle would keep the loops that climb m_Parent from ever ending.
    if (parent && (parent == this || parent->IsChildOf(this)))
        throw std::invalid_argument("cannot make '" + Name() + "' a child of itself or of its own descendant");
    // With the parent at depth 998 this object lands at 999, so one level below it fits (1000) and
    // two do not (1001). Height may stop early, but only once the limit is already exceeded.
    if (parent && parent->Depth() + 1 + Height(kMaxDepth - parent->Depth()) > kMaxDepth)
        throw std::invalid_argument("cannot make '" + Name() + "' a child of '" + parent->Name() +
                                    "': the tree would nest deeper than " + std::to_string(kMaxDepth) + " levels");
    // Read before Detach, because both values depend on the old parent chain.
    Vec3 worldPos = Position();
    Vec3 worldScale = WorldScale();
    m_Scene->TouchHierarchy();
    m_Scene->TouchPlacement();
    Detach();
    m_Parent = parent;
    if (parent) parent->m_Children.push_back(this);
    else m_Scene->AddRoot(this);
    if (keepWorld) {
        Vec3 parentPos = parent ? parent->Position() : Vec3{};
        Vec3 parentScale = parent ? parent->WorldScale() : Vec3::One();
        // Reverses the step in WorldPlacement: world x 10 under a parent at 4 with scale 2 gives
        // local 3, and 4 + 2 * 3 is 10 again. The fields are set directly because TouchPlacement
        // was already called above.
        m_LocalPosition = Unscale(worldPos - parentPos, parentScale);
        m_LocalScale = Unscale(worldScale, parentScale);
    }
    // Hooks start running here, once links and placement are final.
    UpdateActiveInHierarchy(parent ? parent->m_ActiveInHierarchy : true);
    NotifyParentChanged();
}

// Reaches the whole subtree, inactive nodes included, since a move changes the ancestors of each
// descendant too.
void SceneObject::NotifyParentChanged() {
    for (size_t i = 0; i < m_Components.size(); ++i)
        if (!m_Components[i]->IsDestroyed()) m_Components[i]->OnParentChanged();
    auto children = m_Children;
    for (SceneObject* c : children)
        if (!c->IsDestroyed()) c->NotifyParentChanged();
}

size_t SceneObject::SiblingIndex() const {
    const auto& list = m_Parent ? m_Parent->m_Children : m_Scene->Roots();
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<size_t>(it - list.begin());
}

// The index counts positions after the object is taken out: in A, B, C, moving A to 1 gives B, A,
// C. Larger values are clamped to the end.
void SceneObject::SetSiblingIndex(size_t index) {
    if (!m_Parent) return; // roots keep creation order
    m_Scene->TouchHierarchy();
    auto& list = m_Parent->m_Children;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (index > list.size()) index = list.size();
    list.insert(list.begin() + static_cast<long>(index), this);
}

// The size is one past the last valid slot once this object is removed, and the clamp in
// SetSiblingIndex absorbs that.
void SceneObject::SetAsLastSibling() { SetSiblingIndex(m_Parent ? m_Parent->m_Children.size() : 0); }

SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* node = this;
    while (!path.empty() && node) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "a//b" and "/a/b/" both mean "a/b".
        if (part.empty()) continue;
        const SceneObject* next = nullptr;
        // The first live child of that name is taken; later siblings with the same name are not
        // tried if the rest of the path fails below it.
        for (SceneObject* c : node->m_Children)
            if (c->Name() == part && !c->IsDestroyed()) {
                next = c;
                break;
            }
        node = next;
    }
    // Still being at the start means the path held no names, which counts as no match.
    return node == this ? nullptr : const_cast<SceneObject*>(node);
}

// An object is not its own child here, hence the separate check for itself in SetParent.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* p = m_Parent; p; p = p->m_Parent)
        if (p == ancestor) return true;
    return false;
}

size_t SceneObject::Depth() const {
    size_t depth = 0;
    for (const SceneObject* p = m_Parent; p; p = p->m_Parent) ++depth;
    return depth;
}

size_t SceneObject::Height(size_t stopAt) const {
    // Depth first with a stack of its own: a walk that recursed would be as deep as the tree.
    size_t height = 0;
    std::vector<std::pair<const SceneObject*, size_t>> pending{{this, 0}};
    // Once past stopAt the result only says "more than stopAt", not the full height.
    while (!pending.empty() && height <= stopAt) {
        auto [o, level] = pending.back();
        pending.pop_back();
        height = std::max(height, level);
        for (const SceneObject* c : o->m_Children) pending.emplace_back(c, level + 1);
    }
    return height;
}

std::string SceneObject::Path() const {
    std::string path = Name();
    for (const SceneObject* p = m_Parent; p; p = p->m_Parent) path = p->Name() + "/" + path;
    return path;
}

// World placement from the root down, one step per level (the same arithmetic, in the same
// order, as composing each parent's world placement in turn, without doing that per level).
void SceneObject::WorldPlacement(Vec3& position, Vec3& scale) const {
    // Holds the chain from this object (index 0) up to the root (index n - 1) without a heap
    // allocation for up to 32 nodes; index 40 would be far[8].
    std::array<const SceneObject*, 32> near;
    std::vector<const SceneObject*> far; // deeper trees
    size_t n = 0;
    for (const SceneObject* o = this; o; o = o->m_Parent) {
        if (n < near.size()) near[n] = o;
        else far.push_back(o);
        ++n;
    }
    auto at = [&](size_t i) { return i < near.size() ? near[i] : far[i - near.size()]; };
    position = at(n - 1)->m_LocalPosition;
    scale = at(n - 1)->m_LocalScale;
    // Counts from n - 2 down to 0; testing before the decrement keeps the unsigned index from
    // wrapping, and a lone root skips the loop.
    for (size_t i = n - 1; i-- > 0;) {
        // Position goes first, as it needs the parent's scale, not this node's own. Root at 10
        // with scale 2, child at local 3 with scale 4: position 16, then scale 8.
        position = position + Scale(scale, at(i)->m_LocalPosition);
        scale = Scale(scale, at(i)->m_LocalScale);
    }
}

Vec3 SceneObject::Position() const {
    if (!m_Parent) return m_LocalPosition;
    Vec3 position, scale;
    WorldPlacement(position, scale);
    return position;
}

// Unchanged bits (not ==, which would drop a -0) leave the placement counter alone.
void SceneObject::SetLocalPosition(Vec3 p) {
    // A NaN stored again with the same bits also counts as unchanged, while == would see a
    // difference each time.
    if (std::memcmp(&p, &m_LocalPosition, sizeof p) == 0) return;
    m_LocalPosition = p;
    m_Scene->TouchPlacement();
}

void SceneObject::SetLocalScale(Vec3 s) {
    if (std::memcmp(&s, &m_LocalScale, sizeof s) == 0) return;
    m_LocalScale = s;
    m_Scene->TouchPlacement();
}

void SceneObject::SetPosition(Vec3 world) {
    SetLocalPosition(m_Parent ? Unscale(world - m_Parent->Position(), m_Parent->WorldScale()) : world);
}

Vec3 SceneObject::WorldScale() const {
    if (!m_Parent) return m_LocalScale;
    Vec3 position, scale;
    WorldPlacement(position, scale);
    return scale;
}

// A mark on an ancestor covers everything below it.
bool SceneObject::SurvivesSceneChange() const {
    for (const SceneObject* o = this; o; o = o->m_Parent)
        if (o->m_SurvivesSceneChange) return true;
    return false;
}

// The component must not be null, as it is used without a check.
Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (IsDestroyed()) throw NullObjectError("cannot add a component to a destroyed scene object");
    Component* raw = component.get();
    raw->Attach(this, &GetEngine());
    m_Components.push_back(std::move(component));
    m_Scene->TouchHierarchy();
    // Comes last so that hooks run here already find the component attached and in the list.
    raw->RefreshLive();
    return raw;
}

void SceneObject::RemoveComponent(Component* c) {
    for (auto it = m_Components.begin(); it != m_Components.end(); ++it) {
        if (it->get() == c) {
            // Ownership passes to the scene before the emptied slot is erased; an unknown pointer
            // changes nothing.
            m_Scene->Bury(std::move(*it));
            m_Components.erase(it);
            return;
        }
    }
}

} // namespace velmor::platform
