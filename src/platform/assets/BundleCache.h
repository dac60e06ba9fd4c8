#pragma once
// Bundle bytes kept by content hash: in memory (least recently used first out, bounded
// by bytes) and on disk in a folder (normally under the persistent data folder), one
// file per hash. Entries are trusted by their key: no checksum is checked on the way out.
// A damaged file is the reader's to report; it calls Remove and fetches again. A folder
// that is a symbolic link, or an entry that is one, is never read or written.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/assets/BundleManifest.h"

namespace velmor::platform {

class BundleCache {
public:
    // `folder` empty: memory only.
    explicit BundleCache(std::string folder, size_t memoryLimitBytes = 64u << 20);

    // The bytes for this hash, from memory or else from disk; nullptr when absent.
    std::shared_ptr<const Bytes> Find(const Hash128& hash);
    // Keeps the bytes in memory and writes them to disk. A disk that refuses the write
    // only costs the disk copy.
    void Store(const Hash128& hash, std::shared_ptr<const Bytes> bytes);
    void Remove(const Hash128& hash);
    void ClearMemory();

    const std::string& Folder() const { return m_Folder; }
    std::string FileFor(const Hash128& hash) const;
    size_t MemoryBytes() const { return m_MemoryBytes; }

private:
    bool OnDisk() const;
    void Remember(const std::string& key, std::shared_ptr<const Bytes> bytes);

    std::string m_Folder;
    size_t m_Limit;
    size_t m_MemoryBytes = 0;
    std::list<std::string> m_Order; // most recent first
    struct Slot {
        std::shared_ptr<const Bytes> bytes;
        std::list<std::string>::iterator at;
    };
    std::unordered_map<std::string, Slot> m_Memory;
};

} // namespace velmor::platform
