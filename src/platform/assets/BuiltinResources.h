#pragma once
// Built-in resources: assets that a game package carries beside its bundles, found at once
// by path and kind ("sounds/click" of kind sound), with no manifest, dependencies or
// reference counts. The package builder packs the build file's resources folder into the
// archive "Resources" of the package (docs/bundle-builder.md): the bundle format, each asset
// named after its path below the folder without the extension. The engine reads it from
//   Android   the package file's entry "assets/Resources"
//   iOS       install folder + "/Raw/Resources"
//   others    packaged asset folder + "/Resources"
// on first use; a package without it has no built-in resources.
//
// One per engine (Engine::Service<BuiltinResources>()). A loaded asset stays loaded, and
// the same object is handed out, for the life of the engine. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetKind.h"

namespace velmor::platform {

class Bundle;
class Engine;

// The archive's name inside a package.
constexpr const char* kBuiltinResourcesArchive = "Resources";

// The kind a resources folder's file is packed as, by its extension (".wav", ".ogg",
// ".flac", ".aiff": sound; ".png": texture; ".ttf", ".otf": font; ".txt", ".json",
// ".bytes", ".csv", ".xml": text); none for any other.
std::optional<AssetKind> BuiltinResourceKind(std::string_view extension);

class BuiltinResources {
public:
    explicit BuiltinResources(Engine& engine);
    ~BuiltinResources();

    // The asset, named after the last part of its path, or nullptr when the package carries
    // none of that path and kind. Throws
    // BundleError when the archive or the asset's data is damaged.
    AssetPtr Load(const std::string& path, AssetKind kind);
    template <class T>
    std::shared_ptr<T> Load(const std::string& path) {
        return std::dynamic_pointer_cast<T>(Load(path, T::StaticKind));
    }

    // Uses `archive` (the bytes of a "Resources" archive) instead of the package's.
    void Mount(Bytes archive);

private:
    Bundle* Archive();

    Engine& m_Engine;
    bool m_Looked = false;
    std::shared_ptr<Bundle> m_Archive;
};

} // namespace velmor::platform
