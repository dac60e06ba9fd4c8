#pragma once
// An object template: a tree of scene objects with their components and serialized
// fields, stored as JSON in a bundle (format in docs/bundles.md). Instantiating builds
// a fresh copy in the scene; the template itself is never placed in the scene.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/assets/Asset.h"
#include "platform/engine/Scene.h"

namespace velmor::platform {

class Bundle;
class BundleRegistry;

class ObjectTemplate : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Template;

    // Checks the shape of the tree; throws BundleError saying what is wrong.
    ObjectTemplate(nlohmann::json root, std::shared_ptr<BundleRegistry> registry, std::string bundlePath);
    const char* KindName() const override { return "ObjectTemplate"; }

    // Builds the objects under `parent` (the scene root when nullptr), keeping the
    // template's local placement. Components are added and their fields read while the
    // new tree is still inactive, so their creation hooks see their fields; then the root
    // takes the template's active flag. Unknown component types are skipped with a
    // warning in the engine log. Returns the new root (nullptr once destroyed).
    SceneObject* Instantiate(Scene& scene, SceneObject* parent = nullptr) const;

    const nlohmann::json& Root() const { return m_Root; }

protected:
    void ReleaseData() override { m_Root = nullptr; }

private:
    nlohmann::json m_Root;
    std::weak_ptr<BundleRegistry> m_Registry;
    std::string m_BundlePath;
};

} // namespace velmor::platform
