#pragma once
// Starts web requests and advances them. One driver per application context; the
// engine calls Poll() once per frame on the main thread. HTTP runs on the libcurl multi
// interface without blocking; local files and package entries are read during Poll().
//
// The driver holds every request in flight; dropping your handle does not cancel a
// request (call Abort()). Destroying the driver aborts what is still in flight.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/PackageReader.h"
#include "platform/io/WebRequest.h"
#include "platform/profile/InstallSettings.h"

typedef void CURLM;

namespace velmor::platform {

struct WebRequestOptions {
    std::vector<std::string> headers; // "Name: value"
    std::string contentType;          // POST only; default application/octet-stream
    long timeoutSeconds = 0;          // whole transfer; 0 = none
    long stallSeconds = 0;            // fail when nothing arrives for this long; 0 = never
    uint64_t maxBodyBytes = 0;        // refuse longer responses (after decoding); 0 = the driver's limit
};

// Responses are held in memory, so they have a ceiling: generous, but finite. Installations
// set their own with the setting "MaxResponseBytes".
inline constexpr uint64_t kDefaultMaxResponseBytes = 256ull << 20;
// The installation's "MaxResponseBytes" (a positive byte count), else the default.
uint64_t MaxResponseBytes(const InstallSettings& settings);
// Redirects followed per transfer; a loop fails instead of running forever.
inline constexpr long kMaxRedirects = 10;

class WebRequestDriver {
public:
    WebRequestDriver();
    ~WebRequestDriver();
    WebRequestDriver(const WebRequestDriver&) = delete;
    WebRequestDriver& operator=(const WebRequestDriver&) = delete;

    WebRequestPtr Get(const std::string& url, const WebRequestOptions& options = {});
    // A POST with a raw body (HTTP only; a local URL fails the request).
    WebRequestPtr Post(const std::string& url, Bytes body, const WebRequestOptions& options = {});

    // Advances every request in flight; finished ones get done and run their OnDone.
    // Never blocks on the network.
    void Poll();
    // Blocks up to `milliseconds` until an HTTP transfer has something to do. For tools
    // and tests that wait for real I/O; the frame loop never calls it.
    void WaitForActivity(int milliseconds);

    // Runs `fn` in the next Poll(), before requests are advanced. Lets work that is ready
    // at once (a cache hit) still finish a frame later, like any request.
    void RunAtNextPoll(std::function<void()> fn) { m_Deferred.push_back(std::move(fn)); }

    // The response-size limit for requests that set none.
    void SetMaxBodyBytes(uint64_t bytes) { m_MaxBodyBytes = bytes ? bytes : kDefaultMaxResponseBytes; }
    uint64_t MaxBodyBytes() const { return m_MaxBodyBytes; }

    size_t InFlight() const { return m_Http.size() + m_Local.size(); }
    // Whether the next Poll has anything to advance or run.
    bool HasWork() const { return !m_Http.empty() || !m_Local.empty() || !m_Deferred.empty(); }
    // Requests waiting on the network (local ones finish at the next poll).
    size_t HttpInFlight() const { return m_Http.size(); }
    PackageReader& Packages() { return m_Packages; }

private:
    friend class WebRequest;
    WebRequestPtr Start(const std::string& url, WebRequest::Method method, Bytes body, const WebRequestOptions& o);
    CURLM* Multi(); // made, with the library's global set-up, on first use
    void StartHttp(const WebRequestPtr& request, const WebRequestOptions& o);
    void CompleteLocal(WebRequest& request);
    void FinishHttp(WebRequest& request, int curlCode);
    void Detach(WebRequest& request);
    void Abort(WebRequest& request);
    static size_t OnBody(char* data, size_t size, size_t count, void* request);

    CURLM* m_Multi = nullptr;
    std::vector<WebRequestPtr> m_Http;
    std::vector<WebRequestPtr> m_Local;
    std::vector<std::function<void()>> m_Deferred;
    PackageReader m_Packages;
    uint64_t m_MaxBodyBytes = kDefaultMaxResponseBytes;
};

} // namespace velmor::platform
