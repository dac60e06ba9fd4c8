/*
 * Opens a ZIP archive held in memory, reads its JSON index, and turns the listed entries into
 * engine objects on demand. Open fills the entry list and the lookup by kind and name, and enters
 * the bundle in the registry only after every check has passed. Load looks in the map of loaded
 * assets first and otherwise goes through Decode and ReadEntry. A sprite makes Decode call Load
 * again for its texture, on this bundle or on another one found through the shared registry.
 * Unload ends this state, and the destructor runs it too, so it also has to cope with a bundle
 * whose opening failed halfway.
 */
#include "platform/assets/Bundle.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include "platform/assets/BundleFormat.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/Decoders.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/io/ZipEntry.h"
#include "platform/profile/JsonInput.h"

namespace velmor::platform {

using nlohmann::json;

namespace {

// A missing or non-integer format gives -1, which can't equal the supported version, so Open needs
// just one comparison to refuse both.
int FormatOf(const json& index) {
    auto it = index.find("format");
    return it != index.end() && it->is_number_integer() ? it->get<int>() : -1;
}

} // namespace

BundlePtr Bundle::Open(std::shared_ptr<const Bytes> bytes, const std::string& source,
                       std::shared_ptr<BundleRegistry> registry) {
    // The constructor is private, so make_shared can't reach it. Holding the bundle in a shared
    // pointer from here on means each throw below runs the destructor, which closes whatever was
    // already opened.
    BundlePtr b(new Bundle());
    b->m_Source = source;
    // Null bytes become an empty buffer, so they end in the same "no data" error as an empty file.
    b->m_Bytes = bytes ? std::move(bytes) : std::make_shared<const Bytes>();
    const std::string what = "Cannot open bundle " + source + ": ";
    if (b->m_Bytes->empty()) throw BundleError(what + "no data");

    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from these bytes without
    // copying them, so m_Bytes must outlive m_Zip.
    zip_source_t* src = zip_source_buffer_create(b->m_Bytes->data(), b->m_Bytes->size(), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        throw BundleError(what + "out of memory");
    }
    b->m_Zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!b->m_Zip) {
        // The text belongs to the error object, so it is copied before zip_error_fini releases it.
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        // libzip takes over the source only when opening succeeds. After a failure it is still
        // ours to free.
        zip_source_free(src);
        throw BundleError(what + "not a bundle (" + reason + ")");
    }
    zip_error_fini(&error);

    if (zip_name_locate(b->m_Zip, bundle_format::IndexEntry, 0) < 0)
        throw BundleError(what + "no " + bundle_format::IndexEntry);
    Bytes indexBytes;
    try {
        indexBytes = b->ReadEntry(bundle_format::IndexEntry, asset_limits::kJsonEntryBytes);
    } catch (const BundleError& e) {
        throw BundleError(what + e.what());
    }
    json index;
    std::string why;
    if (!ParseJsonInput(std::string_view(reinterpret_cast<const char*>(indexBytes.data()), indexBytes.size()), index, why))
        throw BundleError(what + "the index is not JSON (" + why + ")");
    if (!index.is_object()) throw BundleError(what + "the index is not JSON");
    if (FormatOf(index) != bundle_format::Version)
        throw BundleError(what + "unknown format " + (index.contains("format") ? index["format"].dump() : "(none)"));
    if (!index.contains("bundle") || !index["bundle"].is_string() || !index.contains("assets") ||
        !index["assets"].is_array())
        throw BundleError(what + "the index needs \"bundle\" and \"assets\"");
    b->SetName(index["bundle"].get<std::string>());
    // One bad entry refuses the whole bundle. Only the presence of each data entry is tested here;
    // its contents are first read when the asset is loaded.
    for (const auto& a : index["assets"]) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("kind") ||
            !a["kind"].is_string() || !a.contains("data") || !a["data"].is_string())
            throw BundleError(what + "an index entry needs \"name\", \"kind\" and \"data\": " + a.dump());
        auto kind = ParseAssetKind(a["kind"].get<std::string>());
        if (!kind) throw BundleError(what + "unknown asset kind \"" + a["kind"].get<std::string>() + "\"");
        Entry e{a["name"].get<std::string>(), *kind, a["data"].get<std::string>()};
        if (zip_name_locate(b->m_Zip, e.data.c_str(), 0) < 0)
            throw BundleError(what + "asset " + e.name + " has no data entry " + e.data);
        // Names need to be unique only within a kind: a sound "click" and a text "click" can
        // coexist, while a second sound "click" is refused.
        auto key = std::make_pair(e.kind, e.name);
        if (b->m_ByName.count(key)) throw BundleError(what + "asset " + e.name + " is listed twice");
        // The size before the push is the new entry's position, 0 for the first. Positions stay
        // valid when the vector grows, which pointers would not.
        b->m_ByName[key] = b->m_Entries.size();
        b->m_Entries.push_back(std::move(e));
    }
    // The registry is set and joined last, so a bundle that failed to open is never listed.
    b->m_Registry = registry ? std::move(registry) : std::make_shared<BundleRegistry>();
    b->AssignInstanceId(b->m_Registry->NextObjectId());
    b->m_Registry->Add(b.get());
    return b;
}

BundlePtr Bundle::OpenFile(const std::string& path, std::shared_ptr<BundleRegistry> registry) {
    Bytes bytes;
    try {
        bytes = files::ReadBytes(path);
    } catch (const FileError& e) {
        throw BundleError("Cannot open bundle " + path + ": " + e.what());
    }
    return Open(std::move(bytes), path, std::move(registry));
}

Bundle::~Bundle() { Unload(false); }

const Bundle::Entry* Bundle::FindEntry(const std::string& name, AssetKind kind) const {
    auto it = m_ByName.find({kind, name});
    return it == m_ByName.end() ? nullptr : &m_Entries[it->second];
}

bool Bundle::Contains(const std::string& name, AssetKind kind) const {
    // The entry list survives Unload, so the unloaded state has to be tested separately.
    return !IsUnloaded() && FindEntry(name, kind) != nullptr;
}

Bytes Bundle::ReadEntry(const std::string& entryName, uint64_t maxBytes) {
    const zip_int64_t index = zip_name_locate(m_Zip, entryName.c_str(), 0);
    if (index < 0) throw BundleError("missing entry " + entryName);
    try {
        return ReadZipEntry(m_Zip, static_cast<zip_uint64_t>(index), maxBytes);
    } catch (const ZipEntryError& e) {
        throw BundleError("cannot read entry " + entryName + ": " + e.what());
    }
}

Bytes Bundle::ReadData(const std::string& name, AssetKind kind) {
    // Unlike Load, this throws for an unloaded bundle or an unknown asset, and it neither decodes
    // nor keeps anything.
    const Entry* e = IsUnloaded() ? nullptr : FindEntry(name, kind);
    if (!e) throw BundleError("bundle " + Path() + " has no " + AssetKindName(kind) + " " + name);
    try {
        return ReadEntry(e->data);
    } catch (const BundleError& err) {
        throw BundleError("bundle " + Path() + ", " + AssetKindName(kind) + " " + name + ": " + err.what());
    }
}

AssetPtr Bundle::Load(const std::string& name, AssetKind kind) {
    if (IsUnloaded()) return nullptr;
    auto key = std::make_pair(kind, name);
    // An asset destroyed elsewhere may still sit in the map. It counts as absent, so it is decoded
    // afresh and the new object replaces it below.
    if (auto it = m_Loaded.find(key); it != m_Loaded.end() && !it->second->IsDestroyed()) return it->second;
    const Entry* e = FindEntry(name, kind);
    if (!e) return nullptr;
    AssetPtr asset;
    try {
        asset = Decode(*e);
    } catch (const BundleError& err) {
        throw BundleError("bundle " + Path() + ", " + AssetKindName(kind) + " " + name + ": " + err.what());
    } catch (const ImageError& err) {
        throw BundleError("bundle " + Path() + ", " + AssetKindName(kind) + " " + name + ": " + err.what());
    } catch (const json::exception& err) {
        // Reached when a JSON field has the wrong type, such as a string for "pixelsPerUnit".
        throw BundleError("bundle " + Path() + ", " + AssetKindName(kind) + " " + name + ": bad field: " + err.what());
    }
    asset->AssignInstanceId(m_Registry->NextObjectId());
    asset->SetName(name);
    asset->SetBundleName(Path());
    // Stored only after decoding succeeded, so a failed load leaves nothing behind and the next
    // call tries again.
    m_Loaded[key] = asset;
    return asset;
}

AssetPtr Bundle::Decode(const Entry& e) {
    const bool isJson = e.kind == AssetKind::Template || e.kind == AssetKind::Sprite || e.kind == AssetKind::Manifest;
    Bytes data = ReadEntry(e.data, isJson ? asset_limits::kJsonEntryBytes : asset_limits::kEntryBytes);
    // Parses on request, because the sound, font and text cases move the data away and the
    // manifest has its own parser.
    auto asJson = [&]() {
        json j;
        std::string why;
        if (!ParseJsonInput(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), j, why))
            throw BundleError("data is not JSON (" + why + ")");
        return j;
    };
    switch (e.kind) {
    case AssetKind::Texture:
        return std::make_shared<Texture>(DecodeImage(data.data(), data.size()));
    case AssetKind::SoundClip:
        return DecodeSoundClip(std::move(data));
    case AssetKind::Font:
        return DecodeFont(std::move(data));
    case AssetKind::Text:
        return std::make_shared<TextResource>(std::move(data));
    case AssetKind::Manifest:
        return BundleManifest::Parse(std::string(data.begin(), data.end()));
    case AssetKind::Template:
        return std::make_shared<ObjectTemplate>(asJson(), m_Registry, Path());
    case AssetKind::Sprite: {
        json j = asJson();
        if (!j.is_object() || !j.contains("texture")) throw BundleError("a sprite needs a \"texture\"");
        std::string texBundle, texName;
        // The texture is either a plain name, meaning this bundle, or an object with "bundle" and
        // "name". Any other type leaves the name empty and is refused just below.
        if (j["texture"].is_string()) texName = j["texture"].get<std::string>();
        else if (j["texture"].is_object()) {
            texBundle = j["texture"].value("bundle", "");
            texName = j["texture"].value("name", "");
        }
        if (texName.empty()) throw BundleError("a sprite needs a \"texture\"");
        std::shared_ptr<Texture> texture;
        // Loading through Load shares one texture object among all sprites that use it. A texture
        // in another bundle is found only while that bundle is registered; it is not opened from
        // here.
        if (texBundle.empty() || texBundle == Path()) texture = Load<Texture>(texName);
        else if (Bundle* other = m_Registry->Find(texBundle)) texture = other->Load<Texture>(texName);
        if (!texture)
            throw BundleError("texture " + texName + " of bundle " + (texBundle.empty() ? Path() : texBundle) +
                              " is not loaded");
        // The fallback applies only to a missing field. One that is present must be an array of
        // exactly n numbers, so null is an error.
        auto nums = [&](const char* key, size_t n, std::vector<float> fallback) {
            if (!j.contains(key)) return fallback;
            const json& v = j[key];
            if (!v.is_array() || v.size() != n) throw BundleError(std::string("bad sprite field ") + key);
            std::vector<float> out;
            for (const auto& x : v) {
                if (!x.is_number()) throw BundleError(std::string("bad sprite field ") + key);
                out.push_back(x.get<float>());
            }
            return out;
        };
        auto r = nums("rect", 4, {0, 0, float(texture->Width()), float(texture->Height())});
        auto b = nums("border", 4, {0, 0, 0, 0});
        auto p = nums("pivot", 2, {0.5f, 0.5f});
        // The rect is x, y, width, height. On a 64 by 32 texture, {48, 0, 32, 32} is refused
        // because 48 + 32 = 80 exceeds 64, while the default {0, 0, 64, 32} just fits.
        if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || r[0] + r[2] > texture->Width() ||
            r[1] + r[3] > texture->Height())
            throw BundleError("sprite region lies outside its texture");
        float ppu = j.value("pixelsPerUnit", 100.0f);
        return std::make_shared<Sprite>(texture, Rect{r[0], r[1], r[2], r[3]}, Sprite::Border{b[0], b[1], b[2], b[3]},
                                        Vec2{p[0], p[1]}, ppu);
    }
    }
    throw BundleError("unknown asset kind");
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    // The registry is still null when Open threw before setting it.
    if (m_Registry) m_Registry->Remove(this);
    // Must come before the map is cleared, since the map is the only way to reach these assets
    // from here.
    if (unloadAllLoadedObjects)
        for (auto& [key, asset] : m_Loaded) asset->Destroy();
    m_Loaded.clear();
    if (m_Zip) {
        // Closes the archive without writing and frees its source. This has to precede the release
        // of m_Bytes, which the source reads from.
        zip_discard(m_Zip);
        m_Zip = nullptr;
    }
    m_Bytes.reset();
    // On a second call, or after the bundle was destroyed another way, the mark is already set and
    // is not repeated.
    if (!IsDestroyed()) MarkDestroyed();
}

} // namespace velmor::platform
