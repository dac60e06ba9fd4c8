#pragma once
// Writes bundles in the format of docs/bundles.md. The output depends only on what was
// added: entries in a fixed order, fixed timestamps and attributes, so rebuilding the same
// sources gives identical bytes (and content hashes).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/io/Files.h"

namespace velmor::platform {

// Called as file-backed entries are read while an archive is written: the bytes just read,
// and `entryDone` once an entry's file has been read to its end.
struct ZipItem;
using ZipReadProgress = std::function<void(uint64_t bytes, bool entryDone)>;

class BundleWriter {
public:
    explicit BundleWriter(std::string bundlePath) : m_Path(std::move(bundlePath)) {}

    // Adds an asset; a second asset with the same name and kind throws BundleError.
    void Add(const std::string& name, AssetKind kind, Bytes data);
    void Add(const std::string& name, AssetKind kind, const std::string& data) {
        Add(name, kind, Bytes(data.begin(), data.end()));
    }
    // Adds an asset whose data is the file's: read only while the bundle is written, so a
    // bundle of many large files never holds them in memory. Throws FileError when the file
    // cannot be read.
    void AddFile(const std::string& name, AssetKind kind, const std::string& file);
    size_t Count() const { return m_Assets.size(); }

    // The bundle's bytes. Throws BundleError when libzip fails.
    Bytes ToBytes() const;
    // Writes the bundle's bytes (the same as ToBytes) to `file`, reading added files one at a
    // time as it goes. Throws BundleError, naming the file, when writing or a read fails.
    void WriteTo(const std::string& file, const ZipReadProgress& progress = {}) const;

private:
    struct Item {
        std::string name;
        AssetKind kind;
        Bytes data;
        std::string file; // read from here when not empty
        uint64_t fileSize = 0;
    };
    void CheckNew(const std::string& name, AssetKind kind) const;
    std::vector<ZipItem> Items() const;
    std::string m_Path;
    std::vector<Item> m_Assets;
};

// Writes a ZIP archive deterministically (fixed timestamps, entries in the given order).
// Used for bundles and for Android packages. `store` entries are kept uncompressed. An entry
// with a `file` takes its data from that file, read while the archive is written.
struct ZipItem {
    std::string name;
    Bytes data;
    bool store = false;
    std::string file{};
    std::optional<uint64_t> fileSize{}; // the size `file` must have (left out: its size when written)
};
Bytes WriteDeterministicZip(const std::vector<ZipItem>& items);
// The same bytes, written to `path` (replaced whole: a partly written archive never stays).
void WriteDeterministicZipFile(const std::vector<ZipItem>& items, const std::string& path,
                               const ZipReadProgress& progress = {});

} // namespace velmor::platform
