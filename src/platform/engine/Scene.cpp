#include "platform/engine/Scene.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/Engine.h"

namespace velmor::platform {

Scene::Scene(Engine& engine) : m_Engine(engine) {
    m_LayerNames[0] = "Default";
    m_LayerNames[1] = "TransparentFX";
    m_LayerNames[2] = "Ignore Raycast";
    m_LayerNames[4] = "Water";
    m_LayerNames[5] = "UI";
}

Scene::~Scene() { DestroyAll(); }

void Scene::DestroyAll() {
    // Newest root first, as with an object's components: objects made while the game runs
    // (panels and their script components) go while the managers' object is still whole.
    // Hooks may create objects while others go: repeat a few times until the scene is empty.
    for (int pass = 0; pass < 8 && !m_Roots.empty(); ++pass) {
        auto roots = m_Roots;
        m_DeferRootRemoval = true; // one sweep below instead of one search per root
        for (auto r = roots.rbegin(); r != roots.rend(); ++r) DestroyImmediate(*r);
        m_DeferRootRemoval = false;
        std::erase_if(m_Roots, [](SceneObject* r) { return r->IsDestroyed() || r->Parent(); });
        FlushDestroyed();
    }
    FlushDestroyed();
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    if (parent && !parent->IsDestroyed() && parent->Depth() + 1 > SceneObject::kMaxDepth)
        throw std::invalid_argument("cannot create '" + name + "' under '" + parent->Name() + "': the tree would nest deeper than " +
                                    std::to_string(SceneObject::kMaxDepth) + " levels");
    auto owned = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* o = owned.get();
    m_Objects.emplace(o, std::move(owned));
    TouchHierarchy();
    if (parent && !parent->IsDestroyed()) {
        o->m_Parent = parent;
        parent->m_Children.push_back(o);
        o->m_ActiveInHierarchy = parent->ActiveInHierarchy();
    } else {
        m_Roots.push_back(o);
    }
    return o;
}

namespace {
SceneObject* FindActive(SceneObject* node, std::string_view name) {
    if (!node->ActiveInHierarchy() || node->IsDestroyed()) return nullptr;
    if (node->Name() == name) return node;
    for (SceneObject* c : node->Children())
        if (SceneObject* f = FindActive(c, name)) return f;
    return nullptr;
}
} // namespace

SceneObject* Scene::Find(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) {
        size_t start = name.front() == '/' ? 1 : 0;
        size_t slash = name.find('/', start);
        std::string_view root = name.substr(start, slash - start);
        for (SceneObject* r : m_Roots) {
            if (r->Name() != root || r->IsDestroyed()) continue;
            SceneObject* f = slash == std::string_view::npos ? r : r->Find(name.substr(slash + 1));
            if (f && f->ActiveInHierarchy()) return f;
        }
        return nullptr;
    }
    for (SceneObject* r : m_Roots)
        if (SceneObject* f = FindActive(r, name)) return f;
    return nullptr;
}

void Scene::Destroy(SceneObject* object) {
    if (!object || object->IsDestroyed() || object->m_PendingDestroy) return;
    object->m_PendingDestroy = true;
    m_PendingDestroy.emplace_back(object);
}

void Scene::Destroy(Component* component) {
    if (!component || component->IsDestroyed() || component->m_PendingDestroy) return;
    component->m_PendingDestroy = true;
    m_PendingDestroy.emplace_back(component);
}

void Scene::DestroyImmediate(Component* component) {
    if (!component || component->IsDestroyed() || component->m_Destroying) return;
    TouchHierarchy();
    component->DestroyNow();
    component->m_Owner->RemoveComponent(component);
}

void Scene::DestroyImmediate(SceneObject* object) { DestroyTree(object, nullptr); }

void Scene::DestroyTree(SceneObject* object, SceneObject* dyingParent) {
    if (!object || object->IsDestroyed()) return;
    TouchHierarchy();
    object->m_PendingDestroy = true;
    // Hooks first (this object's components, then its children), while the whole
    // subtree is still reachable; handles turn into none as each object goes. Components go
    // newest first, so one added later (which may rely on those before it, as the game
    // manager relies on the other managers) still finds them alive in its hooks. A component
    // that a hook adds meanwhile is destroyed too.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = object->m_Components.size(); i-- > 0;) {
            if (i >= object->m_Components.size()) continue; // a hook removed some
            Component* c = object->m_Components[i].get();
            if (c->m_Destroying) continue;
            c->DestroyNow();
            again = true;
        }
    }
    auto children = object->m_Children;
    for (SceneObject* c : children) DestroyTree(c, object);
    // The children that went leave the list in one sweep: removing each from it as it goes
    // made destroying n children cost n * n.
    std::erase_if(object->m_Children, [](SceneObject* c) { return c->IsDestroyed(); });
    if (object->IsDestroyed()) return;
    if (dyingParent && object->m_Parent == dyingParent) object->m_Parent = nullptr; // its parent sweeps
    else object->Detach();
    object->MarkDestroyed();
    // Memory is freed at the end of the frame, so a hook still running on it stays safe.
    auto it = m_Objects.find(object);
    if (it != m_Objects.end()) {
        m_Graveyard.push_back(std::move(it->second));
        m_Objects.erase(it);
    }
}

void Scene::Bury(std::unique_ptr<Component> component) { m_ComponentGraveyard.push_back(std::move(component)); }

void Scene::FlushDestroyed() {
    // Destruction may queue more destruction: loop until quiet.
    while (!m_PendingDestroy.empty()) {
        auto pending = std::move(m_PendingDestroy);
        m_PendingDestroy.clear();
        for (auto& ref : pending) {
            Object* o = ref.Get();
            if (!o) continue;
            if (auto* so = dynamic_cast<SceneObject*>(o)) DestroyImmediate(so);
            else if (auto* c = dynamic_cast<Component*>(o)) DestroyImmediate(c);
        }
    }
    m_ComponentGraveyard.clear();
    m_Graveyard.clear();
}

void Scene::Unload() {
    auto roots = m_Roots;
    for (SceneObject* r : roots)
        if (!r->SurvivesSceneChange()) DestroyImmediate(r);
}

void Scene::AddRoot(SceneObject* o) { m_Roots.push_back(o); }

void Scene::RemoveRoot(SceneObject* o) {
    if (m_DeferRootRemoval) return;
    m_Roots.erase(std::remove(m_Roots.begin(), m_Roots.end(), o), m_Roots.end());
}

int Scene::LayerFromName(std::string_view name) const {
    for (size_t i = 0; i < m_LayerNames.size(); ++i)
        if (!m_LayerNames[i].empty() && m_LayerNames[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Scene::LayerName(int layer) const {
    static const std::string none;
    return layer >= 0 && layer < 32 ? m_LayerNames[static_cast<size_t>(layer)] : none;
}

void Scene::SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) m_LayerNames[static_cast<size_t>(layer)] = std::move(name);
}

} // namespace velmor::platform
