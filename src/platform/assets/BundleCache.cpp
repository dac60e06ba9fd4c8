#include "platform/assets/BundleCache.h"

namespace velmor::platform {

BundleCache::BundleCache(std::string folder, size_t memoryLimitBytes)
    : m_Folder(std::move(folder)), m_Limit(memoryLimitBytes) {}

// The disk copy is kept only in a real folder: a cache folder that is a symbolic link
// would have us write (and trust by key) files wherever it points.
bool BundleCache::OnDisk() const { return !m_Folder.empty() && !files::IsLink(m_Folder); }

std::string BundleCache::FileFor(const Hash128& hash) const {
    return m_Folder.empty() ? "" : m_Folder + "/" + hash.ToHex() + ".bndl";
}

std::shared_ptr<const Bytes> BundleCache::Find(const Hash128& hash) {
    std::string key = hash.ToHex();
    if (auto it = m_Memory.find(key); it != m_Memory.end()) {
        m_Order.splice(m_Order.begin(), m_Order, it->second.at);
        return it->second.bytes;
    }
    if (!OnDisk()) return nullptr;
    std::string file = FileFor(hash);
    if (!files::Exists(file) || files::IsLink(file)) return nullptr;
    try {
        auto bytes = std::make_shared<const Bytes>(files::ReadBytes(file));
        Remember(key, bytes);
        return bytes;
    } catch (const FileError&) {
        return nullptr; // unreadable: fetched again from the source
    }
}

void BundleCache::Store(const Hash128& hash, std::shared_ptr<const Bytes> bytes) {
    std::string key = hash.ToHex();
    Remember(key, bytes);
    if (!OnDisk()) return;
    try {
        files::WriteBytes(FileFor(hash), *bytes);
    } catch (const FileError&) {
        // A full or read-only disk loses the disk copy only; memory still serves.
    }
}

void BundleCache::Remove(const Hash128& hash) {
    std::string key = hash.ToHex();
    if (auto it = m_Memory.find(key); it != m_Memory.end()) {
        m_MemoryBytes -= it->second.bytes->size();
        m_Order.erase(it->second.at);
        m_Memory.erase(it);
    }
    if (OnDisk()) {
        try {
            files::RemoveAll(FileFor(hash));
        } catch (const FileError&) {
        }
    }
}

void BundleCache::ClearMemory() {
    m_Memory.clear();
    m_Order.clear();
    m_MemoryBytes = 0;
}

void BundleCache::Remember(const std::string& key, std::shared_ptr<const Bytes> bytes) {
    // The old copy goes first, so that its size is not counted twice.
    if (auto it = m_Memory.find(key); it != m_Memory.end()) {
        m_MemoryBytes -= it->second.bytes->size();
        m_Order.erase(it->second.at);
        m_Memory.erase(it);
    }
    // Bytes larger than the limit are not kept; admitting them would push out all other entries
    // and then themselves.
    if (bytes->size() > m_Limit) return;
    m_Order.push_front(key);
    m_Memory[key] = Slot{bytes, m_Order.begin()};
    m_MemoryBytes += bytes->size();
    // With a limit of 100, adding 50 to an older 60 and a newer 30 makes 140; dropping the 60
    // leaves 80. The new entry is at the front and fits alone, so it survives.
    while (m_MemoryBytes > m_Limit && !m_Order.empty()) {
        auto last = m_Memory.find(m_Order.back());
        m_MemoryBytes -= last->second.bytes->size();
        m_Memory.erase(last);
        m_Order.pop_back();
    }
}

} // namespace velmor::platform
