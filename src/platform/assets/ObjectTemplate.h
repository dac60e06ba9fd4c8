#pragma once
// An object template: a tree of scene objects with their components and serialized
// fields, stored as JSON in a bundle (format in docs/bundles.md). Instantiating builds
// a fresh copy in the scene; the template itself is never placed in the scene.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/Asset.h"
#include "platform/engine/Scene.h"

namespace velmor::platform {

class Bundle;
class BundleRegistry;
class ComponentTypes;

class ObjectTemplate : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Template;

    // Checks the shape of the tree; throws BundleError saying what is wrong.
    ObjectTemplate(nlohmann::json root, std::shared_ptr<BundleRegistry> registry, std::string bundlePath);
    const char* KindName() const override { return "ObjectTemplate"; }

    // Builds the objects under `parent` (the scene root when nullptr), keeping the
    // template's local placement. The whole tree is made, then every component is added,
    // then every component reads its fields, so a field may name any node of the tree
    // (before, after or below its own); all of it while the new tree is still inactive, so
    // creation hooks see their fields. Then the root takes the template's active flag.
    // Unknown component types are skipped, and references that name no node or a node
    // without the needed component read as none; each with a warning in the engine log
    // naming the template, the object and the field. Returns the new root (nullptr once
    // destroyed).
    SceneObject* Instantiate(Scene& scene, SceneObject* parent = nullptr) const;

    // The problems Instantiate would warn of, for a builder: the template is built into
    // `scene` with `types` (never woken up) and destroyed again. Empty when all is well.
    std::vector<std::string> CheckReferences(Scene& scene, const ComponentTypes& types) const;

    const nlohmann::json& Root() const { return m_Root; }

protected:
    void ReleaseData() override { m_Root = nullptr; }

private:
    using Report = std::function<void(const std::string& problem)>;
    // Builds the tree, inactive at its root, with every component and its fields.
    SceneObject* Build(Scene& scene, SceneObject* parent, const ComponentTypes& types, const Report& report) const;

    nlohmann::json m_Root;
    std::weak_ptr<BundleRegistry> m_Registry;
    std::string m_BundlePath;
};

} // namespace velmor::platform
