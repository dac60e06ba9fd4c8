#pragma once
// The manifest asset of the "AppAssets" bundle: every bundle path in order, the direct
// dependencies of each, and a 128-bit content hash of each.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets/Asset.h"

namespace velmor::platform {

struct Hash128 {
    std::array<uint8_t, 16> bytes{};
    // 32 lower-case hex digits.
    std::string ToHex() const;
    // Throws BundleError unless `hex` is 32 hex digits.
    static Hash128 FromHex(const std::string& hex);
    // MD5 of the data (content hashes of bundle files).
    static Hash128 Of(const uint8_t* data, size_t size);
    // MD5 of a file's bytes, read in pieces; its size goes to `size` when given. Throws
    // FileError when the file cannot be read.
    static Hash128 OfFile(const std::string& path, uint64_t* size = nullptr);
    bool IsZero() const;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

class BundleManifest : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Manifest;
    // The name under which the builder stores the manifest inside "AppAssets".
    static constexpr const char* AssetName = "BundleManifest";

    struct Entry {
        std::string path;
        Hash128 hash;
        std::vector<std::string> dependencies; // direct
    };

    BundleManifest() : Asset(StaticKind) {}
    const char* KindName() const override { return "BundleManifest"; }

    // Parses the manifest JSON. Throws BundleError naming what is wrong: a bad hash, a
    // duplicate path, or a dependency that the manifest does not list.
    static std::shared_ptr<BundleManifest> Parse(const std::string& json);
    std::string ToJson() const;
    void Add(Entry entry); // building only

    bool Contains(const std::string& path) const { return m_Index.count(path) != 0; }
    // Every bundle path, in the manifest's order.
    std::vector<std::string> GetAllBundles() const;
    const std::vector<Entry>& Entries() const { return m_Entries; }
    std::vector<std::string> GetDirectDependencies(const std::string& path) const;
    // Direct and indirect dependencies, in the manifest's order, the bundle itself excluded
    // (also inside a cycle). Empty for an unknown path.
    std::vector<std::string> GetAllDependencies(const std::string& path) const;
    // A dependency cycle through the bundle, as the path of bundles from it back to it
    // ("a.bndl", "b.bndl", "a.bndl"); empty when there is none. A bundle that lists only
    // itself is no cycle (its own dependencies leave it out).
    std::vector<std::string> CycleThrough(const std::string& path) const;
    // The content hash; all zero for an unknown path.
    Hash128 GetBundleHash(const std::string& path) const;

private:
    std::vector<Entry> m_Entries;
    std::unordered_map<std::string, size_t> m_Index;
    mutable std::unordered_map<size_t, std::vector<std::string>> m_AllDependencies; // memo
    mutable std::unordered_map<size_t, std::vector<std::string>> m_Cycles;          // memo
};

} // namespace velmor::platform
