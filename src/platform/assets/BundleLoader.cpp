/*
 * Fetches bundles and reports each outcome through a request object that is returned at once. An
 * uncached load and a cache miss go straight to Transfer; a cache hit is opened at the driver's
 * next poll and falls back to Transfer if it does not open. The callbacks hold the request weakly,
 * so when its caller has dropped it, the result is neither opened nor cached.
 */
#include "platform/assets/BundleLoader.h"

namespace velmor::platform {

BundleLoader::BundleLoader(WebRequestDriver& web, std::string cacheFolder, size_t memoryCacheBytes)
    : m_Web(web), m_Cache(std::move(cacheFolder), memoryCacheBytes) {}

BundleRequestPtr BundleLoader::Load(const std::string& url) {
    auto request = std::make_shared<BundleRequest>();
    request->m_Url = url;
    Transfer(request, nullptr);
    return request;
}

BundleRequestPtr BundleLoader::LoadCached(const std::string& url, const Hash128& hash) {
    auto request = std::make_shared<BundleRequest>();
    request->m_Url = url;
    if (auto bytes = m_Cache.Find(hash)) {
        // Opened a frame later, like a transfer, so callers see one behaviour.
        std::weak_ptr<BundleRequest> weak = request;
        m_Web.RunAtNextPoll([this, weak, bytes, hash] {
            auto r = weak.lock();
            if (!r) return;
            try {
                r->m_Bundle = Bundle::Open(bytes, r->m_Url, m_Registry);
                r->m_FromCache = true;
                r->m_Done = true;
            } catch (const BundleError&) {
                // The request is not marked done here, so whoever waits for it keeps waiting
                // through the transfer.
                m_Cache.Remove(hash);
                Transfer(r, &hash);
            }
        });
        return request;
    }
    Transfer(request, &hash);
    return request;
}

void BundleLoader::Transfer(const BundleRequestPtr& request, const Hash128* hash) {
    ++m_Transfers;
    request->m_Web = m_Web.Get(request->m_Url);
    std::weak_ptr<BundleRequest> weak = request;
    bool cache = hash != nullptr;
    // Copied because the callback may run when the hash behind the pointer is gone.
    Hash128 key = hash ? *hash : Hash128{};
    request->m_Web->OnDone([this, weak, cache, key](WebRequest& web) {
        auto r = weak.lock();
        if (!r) return;
        r->m_Web.reset();
        r->m_Done = true;
        if (!web.Error().empty()) {
            r->m_Error = web.Error();
            return;
        }
        auto bytes = std::make_shared<const Bytes>(web.TakeData());
        try {
            r->m_Bundle = Bundle::Open(bytes, r->m_Url, m_Registry);
        } catch (const BundleError& e) {
            r->m_Error = e.what();
            return;
        }
        // Only bytes that opened reach the cache, which shares the buffer with the bundle instead
        // of copying it.
        if (cache) m_Cache.Store(key, bytes);
    });
}

} // namespace velmor::platform
