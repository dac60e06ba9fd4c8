#pragma once
// Transfers of bundles from URLs (file://, jar:file://, http(s)://), with or without the
// bundle cache, and the registry of the bundles they open. One loader per application
// context; its web requests advance when the driver is polled (once per frame).
#include <memory>
#include <string>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleCache.h"
#include "platform/io/WebRequestDriver.h"

namespace velmor::platform {

// One bundle transfer. A routine waits for it with `co_await WaitFor(request)`.
class BundleRequest {
public:
    bool IsDone() const { return m_Done; }
    // Empty on success; otherwise the transfer's error, or why the bytes are no bundle.
    const std::string& Error() const { return m_Error; }
    float Progress() const { return m_Done ? 1.0f : m_Web ? m_Web->Progress() : 0.0f; }
    const std::string& Url() const { return m_Url; }
    bool FromCache() const { return m_FromCache; }
    // The opened bundle (none on failure). Take hands it over; the request keeps none.
    Bundle* GetBundle() const { return m_Bundle.get(); }
    BundlePtr TakeBundle() { return std::move(m_Bundle); }

private:
    friend class BundleLoader;
    std::string m_Url;
    bool m_Done = false;
    bool m_FromCache = false;
    std::string m_Error;
    BundlePtr m_Bundle;
    WebRequestPtr m_Web;
};

using BundleRequestPtr = std::shared_ptr<BundleRequest>;

class BundleLoader {
public:
    // `cacheFolder` empty: the cache lives in memory only.
    BundleLoader(WebRequestDriver& web, std::string cacheFolder, size_t memoryCacheBytes = 64u << 20);

    // Transfers the bundle at `url` afresh (the manifest is always loaded this way).
    BundleRequestPtr Load(const std::string& url);
    // Through the cache keyed by `hash`: a cached copy is used without checking it
    // against the hash; otherwise the bundle is transferred and, if it opens, cached.
    // A cached copy that does not open is dropped and transferred again.
    BundleRequestPtr LoadCached(const std::string& url, const Hash128& hash);

    const std::shared_ptr<BundleRegistry>& Registry() const { return m_Registry; }
    BundleCache& Cache() { return m_Cache; }
    WebRequestDriver& Web() { return m_Web; }
    // Web transfers started so far (cache hits start none).
    uint64_t TransferCount() const { return m_Transfers; }

private:
    void Transfer(const BundleRequestPtr& request, const Hash128* hash);

    WebRequestDriver& m_Web;
    BundleCache m_Cache;
    std::shared_ptr<BundleRegistry> m_Registry = std::make_shared<BundleRegistry>();
    uint64_t m_Transfers = 0;
};

} // namespace velmor::platform
