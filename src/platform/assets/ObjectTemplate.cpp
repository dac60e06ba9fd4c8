/*
 * Turns a JSON object tree into live scene objects. The constructor checks the tree's shape once,
 * and Build relies on that when it reads names and component types without testing them again.
 * Build works in three passes: create the nodes under an inactive root, add the components, then
 * let them read their fields. Instantiate activates the finished tree and sends problems to the
 * log, while CheckReferences collects them and destroys the tree again. Component code may destroy
 * the tree at several points, so the root is watched through a Ref.
 */
#include "platform/assets/ObjectTemplate.h"

#include "platform/assets/AssetLimits.h"

#include <functional>
#include <vector>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleRegistry.h"
#include "platform/engine/Engine.h"

namespace velmor::platform {

using nlohmann::json;

namespace {

// The counter is shared by the whole recursion, so the limit applies to the total number of nodes,
// and thereby bounds the depth as well. The name is checked before components and children because
// their messages and paths use it.
void CheckNode(const json& node, const std::string& where, size_t& nodes) {
    if (++nodes > asset_limits::kTemplateNodes)
        throw BundleError("a template may hold at most " + std::to_string(asset_limits::kTemplateNodes) + " objects");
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
        for (const auto& c : node["children"]) CheckNode(c, where + "/" + node["name"].get<std::string>(), nodes);
    }
}

// A vector of the wrong shape gives the fallback without an error, unlike a bad name or component
// list, which makes the constructor throw.
Vec3 ReadVec3(const json& node, const char* key, Vec3 fallback) {
    if (!node.contains(key)) return fallback;
    const json& v = node[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        return fallback;
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

} // namespace

// The registry is held weakly, so a template does not keep it alive; users lock it and must cope
// with it being gone.
ObjectTemplate::ObjectTemplate(json root, std::shared_ptr<BundleRegistry> registry, std::string bundlePath)
    : Asset(StaticKind), m_Root(std::move(root)), m_Registry(registry), m_BundlePath(std::move(bundlePath)) {
    if (!m_Root.is_object() || !m_Root.contains("root")) throw BundleError("a template needs a \"root\" object");
    size_t nodes = 0;
    CheckNode(m_Root["root"], "template", nodes);
}

SceneObject* ObjectTemplate::Instantiate(Scene& scene, SceneObject* parent) const {
    if (IsDestroyed() || m_Root.is_null()) return nullptr;
    // Stands in when the registry is gone: the tree is still built, but its components are
    // reported as unknown types and left out.
    static const ComponentTypes none;
    auto registry = m_Registry.lock();
    EngineLog& log = scene.GetEngine().Log();
    SceneObject* root = Build(scene, parent, registry ? registry->Components() : none,
                              [this, &log](const std::string& problem) { log.Warning("Template " + Name() + ": " + problem); });
    // Activation can run component code that destroys the tree, so the result is read back through
    // the Ref and is nullptr in that case.
    Ref<SceneObject> rootRef(root);
    // Wake the tree up as the template says.
    if (rootRef) root->SetActive(m_Root["root"].value("active", true));
    return rootRef.Get();
}

// References are checked by really building the tree, so components are constructed and read their
// fields, but the root is never activated before it is destroyed.
std::vector<std::string> ObjectTemplate::CheckReferences(Scene& scene, const ComponentTypes& types) const {
    std::vector<std::string> problems;
    if (IsDestroyed() || m_Root.is_null()) return problems;
    SceneObject* root = Build(scene, nullptr, types, [&problems](const std::string& p) { problems.push_back(p); });
    if (root) scene.DestroyImmediate(root);
    return problems;
}

SceneObject* ObjectTemplate::Build(Scene& scene, SceneObject* parent, const ComponentTypes& types,
                                   const Report& report) const {
    auto registry = m_Registry.lock();
    const json& rootNode = m_Root["root"];

    // Step 1: the tree, inactive at its root so no hook runs before the fields are read.
    struct Made {
        const json* node;
        SceneObject* object;
        std::string path; // below the root, for problems
    };
    std::vector<Made> made;
    std::function<SceneObject*(const json&, SceneObject*, const std::string&)> build =
        [&](const json& node, SceneObject* under, const std::string& path) {
            SceneObject* o = scene.CreateObject(node["name"].get<std::string>(), under);
            // The root stays inactive whatever the template says, and Instantiate applies its
            // "active" value at the end. Nodes below can take their own value at once, since the
            // inactive root holds them back.
            if (path.empty()) o->SetActive(false);
            else o->SetActive(node.value("active", true));
            if (node.contains("layer") && node["layer"].is_string()) o->SetLayerByName(node["layer"].get<std::string>());
            o->SetLocalPosition(ReadVec3(node, "position", {}));
            o->SetLocalScale(ReadVec3(node, "scale", Vec3::One()));
            // The node pointers lead into m_Root, which does not change during the build. Parents
            // are recorded before their children.
            made.push_back({&node, o, path});
            if (node.contains("children"))
                for (const auto& c : node["children"])
                    build(c, o, (path.empty() ? "" : path + "/") + c["name"].get<std::string>());
            return o;
        };
    SceneObject* root = build(rootNode, parent, "");
    Ref<SceneObject> rootRef(root);
    auto where = [&root](const Made& m) { return m.path.empty() ? root->Name() : root->Name() + "/" + m.path; };

    // Step 2: every component, so that any field below may name any node's component.
    struct Added {
        const json* entry;
        const ComponentTypes::Steps* steps;
        Ref<Component> component;
        const Made* owner;
    };
    // Entries point into `made`, which must therefore not grow from here on.
    std::vector<Added> added;
    for (const Made& m : made) {
        if (!m.node->contains("components")) continue;
        for (const auto& c : (*m.node)["components"]) {
            std::string type = c["type"].get<std::string>();
            const ComponentTypes::Steps* steps = types.Find(type);
            if (!steps) {
                report("unknown component type " + type + " on " + m.object->Name());
                continue;
            }
            // Tested before each add because m.object is a raw pointer that would dangle once the
            // tree is gone.
            if (!rootRef) return nullptr; // a constructor destroyed the tree
            added.push_back({&c, steps, Ref<Component>(steps->add(*m.object)), &m});
        }
    }

    // Step 3: the fields; references resolve against the new tree.
    FieldReader::Links links;
    links.object = [root](const std::string& path) -> SceneObject* { return path.empty() ? root : root->Find(path); };
    std::string ownBundle = m_BundlePath;
    // Capturing the registry by value keeps it alive for as long as the links are. The template's
    // own bundle is also looked up by path, so its assets resolve only while a bundle with that
    // path is open.
    links.asset = [registry, ownBundle](const std::string& bundle, const std::string& name, AssetKind kind) -> AssetPtr {
        if (!registry) return nullptr;
        Bundle* b = registry->Find(bundle.empty() ? ownBundle : bundle);
        if (!b) return nullptr;
        try {
            return b->Load(name, kind);
        } catch (const BundleError&) {
            return nullptr; // a damaged referenced asset reads as missing
        }
    };
    links.componentName = [&types](std::type_index t) { return types.NameOf(t); };
    static const json empty = json::object();
    for (const Added& a : added) {
        // Skips a component whose add step returned nullptr or that an earlier read destroyed.
        if (!a.component || !rootRef) continue;
        const std::string type = (*a.entry)["type"].get<std::string>();
        // Set anew for each component; the reader refers to `links` and so sees the current one.
        // For a node Panel under the root Menu, a report could read "object Menu/Panel,
        // Image.target names Icon, which does not exist".
        links.problem = [&](std::string_view field, const std::string& problem) {
            report("object " + where(*a.owner) + ", " + type + "." + std::string(field) + " " + problem);
        };
        // FieldReader keeps a reference, so `empty` is static and const: both branches are then
        // const lvalues and no temporary copy is made.
        FieldReader fields(a.entry->contains("fields") ? (*a.entry)["fields"] : empty, links);
        if (a.steps->read) a.steps->read(*a.component.Get(), fields);
    }
    // Gives nullptr if a read step destroyed the tree.
    return rootRef.Get();
}

} // namespace velmor::platform
