#pragma once
// An open bundle: a ZIP container whose "index.json" lists its assets (name, kind, data
// entry); see docs/bundles.md. Opening reads only the index; assets are decoded when
// first loaded and the same object is handed out until the bundle is unloaded.
//
// Ownership: the bundle owns one share of every asset loaded from it. Unload(true)
// destroys them (every holder then sees none); Unload(false) only drops the bundle's
// share, so objects still held elsewhere stay usable. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetLimits.h"
#include "platform/assets/BundleRegistry.h"

struct zip;

namespace velmor::platform {

class Bundle : public Object, public std::enable_shared_from_this<Bundle> {
public:
    struct Entry {
        std::string name;
        AssetKind kind;
        std::string data; // the ZIP entry holding the asset's data
    };

    // Opens a bundle from its bytes. `source` names it in error texts (a URL or a path).
    // `registry` is where it is listed while open and where its templates find their
    // component types; none gives it a private registry with the engine's own types.
    // Throws BundleError saying what is wrong (not a ZIP, no index, a bad index, ...).
    static std::shared_ptr<Bundle> Open(std::shared_ptr<const Bytes> bytes, const std::string& source,
                                        std::shared_ptr<BundleRegistry> registry = nullptr);
    static std::shared_ptr<Bundle> Open(Bytes bytes, const std::string& source,
                                        std::shared_ptr<BundleRegistry> registry = nullptr) {
        return Open(std::make_shared<const Bytes>(std::move(bytes)), source, std::move(registry));
    }
    static std::shared_ptr<Bundle> OpenFile(const std::string& path, std::shared_ptr<BundleRegistry> registry = nullptr);
    ~Bundle() override;

    const char* KindName() const override { return "Bundle"; }
    // The bundle path stored in its index; Name() is the same.
    const std::string& Path() const { return Name(); }
    bool IsUnloaded() const { return IsDestroyed(); }

    const std::vector<Entry>& Entries() const { return m_Entries; }
    bool Contains(const std::string& name, AssetKind kind) const;

    // The named asset of that kind, at once; none when the bundle holds no such asset or
    // has been unloaded. Throws BundleError when the asset's data is damaged.
    AssetPtr Load(const std::string& name, AssetKind kind);
    template <class T>
    std::shared_ptr<T> Load(const std::string& name) {
        return std::dynamic_pointer_cast<T>(Load(name, T::StaticKind));
    }
    // Raw data of an asset entry (scripts stored as text assets read it this way).
    Bytes ReadData(const std::string& name, AssetKind kind);

    // Closes the bundle; with `unloadAllLoadedObjects` every asset loaded from it is
    // destroyed too. Safe to call twice.
    void Unload(bool unloadAllLoadedObjects);

    BundleRegistry& Registry() const { return *m_Registry; }
    size_t LoadedObjectCount() const { return m_Loaded.size(); }

private:
    Bundle() = default;
    AssetPtr Decode(const Entry& entry);
    // At most `maxBytes` (asset_limits): a larger entry is refused before it is inflated.
    Bytes ReadEntry(const std::string& entryName, uint64_t maxBytes = asset_limits::kEntryBytes);
    const Entry* FindEntry(const std::string& name, AssetKind kind) const;

    std::shared_ptr<const Bytes> m_Bytes;
    zip* m_Zip = nullptr;
    std::string m_Source;
    std::vector<Entry> m_Entries;
    std::map<std::pair<AssetKind, std::string>, size_t> m_ByName;
    std::map<std::pair<AssetKind, std::string>, AssetPtr> m_Loaded;
    std::shared_ptr<BundleRegistry> m_Registry;
};

using BundlePtr = std::shared_ptr<Bundle>;

} // namespace velmor::platform
