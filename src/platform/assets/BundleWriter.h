#pragma once
// Writes bundles in the format of docs/bundles.md. The output depends only on what was
// added: entries in a fixed order, fixed timestamps and attributes, so rebuilding the same
// sources gives identical bytes (and content hashes).
#include <string>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/io/Files.h"

namespace velmor::platform {

class BundleWriter {
public:
    explicit BundleWriter(std::string bundlePath) : m_Path(std::move(bundlePath)) {}

    // Adds an asset; a second asset with the same name and kind throws BundleError.
    void Add(const std::string& name, AssetKind kind, Bytes data);
    void Add(const std::string& name, AssetKind kind, const std::string& data) {
        Add(name, kind, Bytes(data.begin(), data.end()));
    }
    size_t Count() const { return m_Assets.size(); }

    // The bundle's bytes. Throws BundleError when libzip fails.
    Bytes ToBytes() const;
    void WriteTo(const std::string& file) const { files::WriteBytes(file, ToBytes()); }

private:
    struct Item {
        std::string name;
        AssetKind kind;
        Bytes data;
    };
    std::string m_Path;
    std::vector<Item> m_Assets;
};

// Writes a ZIP archive deterministically (fixed timestamps, entries in the given order).
// Used for bundles and for Android packages. `store` entries are kept uncompressed.
struct ZipItem {
    std::string name;
    Bytes data;
    bool store = false;
};
Bytes WriteDeterministicZip(const std::vector<ZipItem>& items);

} // namespace velmor::platform
