/*
 * Turns a checked JSON tree into live scene objects. The constructor validates names, component
 * types and nesting once, so Instantiate can read those keys without testing them again.
 * Instantiate makes three passes: it creates the objects and their placement, then adds components
 * with their fields, and finally sets the root's active flag. The first pass records which JSON
 * node made which object, and the second walks that list. The registry is held weakly, so a
 * template can outlive it and still be built from the built-in component types.
 */
#include "platform/assets/ObjectTemplate.h"

#include <functional>
#include <vector>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleRegistry.h"
#include "platform/engine/Engine.h"

namespace velmor::platform {

using nlohmann::json;

namespace {

// Recurses depth first, extending `where` with each parent's name, so a nameless child of Wheel
// under Car is reported at "template/Car/Wheel". Position and scale are not checked here, since
// ReadVec3 falls back on bad values.
void CheckNode(const json& node, const std::string& where) {
    if (!node.is_object()) throw BundleError(where + ": an object must be a JSON object");
    if (!node.contains("name") || !node["name"].is_string()) throw BundleError(where + ": an object needs a \"name\"");
    if (node.contains("components")) {
        if (!node["components"].is_array()) throw BundleError(where + ": \"components\" must be an array");
        for (const auto& c : node["components"])
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                throw BundleError(where + "/" + node["name"].get<std::string>() + ": a component needs a \"type\"");
    }
    if (node.contains("children")) {
        if (!node["children"].is_array()) throw BundleError(where + ": \"children\" must be an array");
        for (const auto& c : node["children"]) CheckNode(c, where + "/" + node["name"].get<std::string>());
    }
}

// All or nothing: [1, 2] or [1, "a", 3] gives the whole fallback, never a partly filled vector.
Vec3 ReadVec3(const json& node, const char* key, Vec3 fallback) {
    if (!node.contains(key)) return fallback;
    const json& v = node[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        return fallback;
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

} // namespace

ObjectTemplate::ObjectTemplate(json root, std::shared_ptr<BundleRegistry> registry, std::string bundlePath)
    : Asset(StaticKind), m_Root(std::move(root)), m_Registry(registry), m_BundlePath(std::move(bundlePath)) {
    if (!m_Root.is_object() || !m_Root.contains("root")) throw BundleError("a template needs a \"root\" object");
    CheckNode(m_Root["root"], "template");
}

SceneObject* ObjectTemplate::Instantiate(Scene& scene, SceneObject* parent) const {
    // ReleaseData sets m_Root to null, so this test must come before the const lookup of "root"
    // below, which needs the key to exist.
    if (IsDestroyed() || m_Root.is_null()) return nullptr;
    // Held for the whole call, so the component types and bundles used below stay reachable
    // through it.
    auto registry = m_Registry.lock();
    const json& rootNode = m_Root["root"];

    // Pass 1: the tree, inactive at its root so no hook runs before the fields are read.
    struct Made {
        const json* node;
        SceneObject* object;
    };
    std::vector<Made> made;
    std::function<SceneObject*(const json&, SceneObject*, bool)> build = [&](const json& node, SceneObject* under,
                                                                          bool isRoot) {
        SceneObject* o = scene.CreateObject(node["name"].get<std::string>(), under);
        // Children can take their own flag at once, because the inactive root above them keeps the
        // whole tree inactive until pass 3.
        if (isRoot) o->SetActive(false);
        else o->SetActive(node.value("active", true));
        if (node.contains("layer") && node["layer"].is_string()) o->SetLayerByName(node["layer"].get<std::string>());
        o->SetLocalPosition(ReadVec3(node, "position", {}));
        o->SetLocalScale(ReadVec3(node, "scale", Vec3::One()));
        // The node address points into m_Root, which stays unchanged during the call. A parent is
        // recorded before its children, so pass 2 adds its components first.
        made.push_back({&node, o});
        if (node.contains("children"))
            for (const auto& c : node["children"]) build(c, o, false);
        return o;
    };
    SceneObject* root = build(rootNode, parent, true);
    // Component code run in pass 2 may destroy the new tree. The Ref notices, so pass 3 then
    // leaves the root alone.
    Ref<SceneObject> rootRef(root);

    // Pass 2: components and their fields; references resolve against the new tree.
    FieldReader::Links links;
    // Paths are relative to the new root, and an empty path means the root itself, so each copy
    // links to its own objects.
    links.object = [root](const std::string& path) -> SceneObject* { return path.empty() ? root : root->Find(path); };
    std::string ownBundle = m_BundlePath;
    links.asset = [registry, ownBundle](const std::string& bundle, const std::string& name, AssetKind kind) -> AssetPtr {
        if (!registry) return nullptr;
        // An empty bundle name means the bundle this template came from.
        Bundle* b = registry->Find(bundle.empty() ? ownBundle : bundle);
        if (!b) return nullptr;
        try {
            return b->Load(name, kind);
        } catch (const BundleError&) {
            return nullptr; // a damaged referenced asset reads as missing
        }
    };
    // Stands in for the registry's types when the registry is gone.
    static const ComponentTypes builtins;
    const ComponentTypes& types = registry ? registry->Components() : builtins;
    for (const Made& m : made) {
        if (!m.node->contains("components")) continue;
        for (const auto& c : (*m.node)["components"]) {
            std::string type = c["type"].get<std::string>();
            const ComponentTypes::Factory* factory = types.Find(type);
            if (!factory) {
                scene.GetEngine().Log().Warning("Template " + Name() + ": unknown component type " + type + " on " +
                                                m.object->Name());
                continue;
            }
            // Both choices are const lvalues, so the conditional yields a reference and no field
            // data is copied.
            static const json empty = json::object();
            FieldReader fields(c.contains("fields") ? c["fields"] : empty, links);
            (*factory)(*m.object, fields);
        }
    }

    // Pass 3: wake the tree up as the template says.
    if (rootRef) root->SetActive(rootNode.value("active", true));
    return rootRef.Get();
}

} // namespace velmor::platform
