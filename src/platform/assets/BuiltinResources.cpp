/*
 * Finds the package's resource archive on first use and serves assets from it by path and kind.
 * Load goes through Archive, which searches according to the platform profile and remembers the
 * outcome, found or not. Mount puts given bytes in the archive's place and counts as that search,
 * so the package is not consulted afterwards.
 */
#include "platform/assets/BuiltinResources.h"

#include <algorithm>
#include <filesystem>

#include "platform/assets/Bundle.h"
#include "platform/engine/Engine.h"
#include "platform/io/PackageReader.h"

namespace velmor::platform {

std::optional<AssetKind> BuiltinResourceKind(std::string_view extension) {
    std::string e(extension);
    // Goes through unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (e == ".wav" || e == ".ogg" || e == ".flac" || e == ".aif" || e == ".aiff") return AssetKind::SoundClip;
    if (e == ".png") return AssetKind::Texture;
    if (e == ".ttf" || e == ".otf") return AssetKind::Font;
    if (e == ".txt" || e == ".json" || e == ".bytes" || e == ".csv" || e == ".xml") return AssetKind::Text;
    return std::nullopt;
}

BuiltinResources::BuiltinResources(Engine& engine) : m_Engine(engine) {}

BuiltinResources::~BuiltinResources() {
    if (m_Archive) m_Archive->Unload(true);
}

void BuiltinResources::Mount(Bytes archive) {
    if (m_Archive) m_Archive->Unload(true);
    m_Archive = Bundle::Open(std::move(archive), kBuiltinResourcesArchive);
    m_Looked = true;
}

Bundle* BuiltinResources::Archive() {
    if (m_Looked) return m_Archive.get();
    // Set before the search, so a package without the archive is searched only once.
    m_Looked = true;
    const PlatformProfile& p = m_Engine.Profile();
    std::error_code ec;
    if (p.platform == RuntimePlatform::Android) {
        PackageReader reader;
        const std::string entry = std::string("assets/") + kBuiltinResourcesArchive;
        // On Android installDataFolder is the package file itself, hence the regular-file test.
        if (!std::filesystem::is_regular_file(p.installDataFolder, ec) || !reader.Contains(p.installDataFolder, entry))
            return nullptr;
        m_Archive = Bundle::Open(reader.Read(p.installDataFolder, entry), "jar:file://" + p.installDataFolder + "!/" + entry);
    } else {
        std::string file = (p.platform == RuntimePlatform::IOS ? p.installDataFolder + "/Raw" : p.packagedAssetFolder) +
                           "/" + kBuiltinResourcesArchive;
        if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
        m_Archive = Bundle::OpenFile(file);
    }
    return m_Archive.get();
}

// For a path without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
AssetPtr BuiltinResources::Load(const std::string& path, AssetKind kind) {
    Bundle* archive = Archive();
    AssetPtr asset = archive ? archive->Load(path, kind) : nullptr;
    // Named after the file, as a clip or texture of a bundle is: "sounds/click" is "click".
    if (asset) asset->SetName(path.substr(path.find_last_of('/') + 1));
    return asset;
}

} // namespace velmor::platform
