#pragma once
// Starts web requests and advances them. One driver per application context; the
// engine calls Poll() once per frame on the main thread. HTTP runs on the libcurl multi
// interface, its sockets and timers registrations on the thread's I/O reactor: bytes arrive
// while the reactor is polled between frames, and a thread waiting on a transfer sleeps in
// the kernel. Poll() finishes what has ended (OnDone runs there); local files and package
// entries are read during Poll().
//
// The driver holds every request in flight; dropping your handle does not cancel a
// request (call Abort()). Destroying the driver aborts what is still in flight.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Reactor.h"
#include "platform/io/PackageReader.h"
#include "platform/io/WebRequest.h"
#include "platform/profile/InstallSettings.h"

typedef void CURLM;

namespace velmor::platform {

struct WebRequestOptions {
    std::vector<std::string> headers; // "Name: value"
    std::string contentType;          // POST only; default application/octet-stream
    long timeoutSeconds = 0;          // whole transfer; 0 = none
    double stallSeconds = 0;          // fail when no body byte arrives for this long (wall time,
                                      // from the start); 0 = never. WebRequest::Stalled tells it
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
    // On the calling thread's reactor, or on `reactor` (the engine's).
    WebRequestDriver();
    explicit WebRequestDriver(Reactor& reactor);
    ~WebRequestDriver();
    WebRequestDriver(const WebRequestDriver&) = delete;
    WebRequestDriver& operator=(const WebRequestDriver&) = delete;

    WebRequestPtr Get(const std::string& url, const WebRequestOptions& options = {});
    // A POST with a raw body (HTTP only; a local URL fails the request).
    WebRequestPtr Post(const std::string& url, Bytes body, const WebRequestOptions& options = {});

    // Finishes the requests that have ended (they get done and run their OnDone) and the
    // local ones. Never blocks on the network.
    void Poll();
    // Polls the reactor up to `milliseconds` while HTTP transfers are in flight and nothing
    // waits for Poll. For tools and tests that wait for real I/O without an engine loop; the
    // frame loop never calls it.
    void WaitForActivity(int milliseconds);
    // Called (on the reactor's thread, outside any frame) when a transfer has ended, so a
    // scheduler that leaves idle engines alone knows to step this one.
    void SetWorkListener(std::function<void()> listener) { m_OnWork = std::move(listener); }

    // Runs `fn` in the next Poll(), before requests are advanced. Lets work that is ready
    // at once (a cache hit) still finish a frame later, like any request.
    void RunAtNextPoll(std::function<void()> fn) { m_Deferred.push_back(std::move(fn)); }

    // The response-size limit for requests that set none.
    void SetMaxBodyBytes(uint64_t bytes) { m_MaxBodyBytes = bytes ? bytes : kDefaultMaxResponseBytes; }
    uint64_t MaxBodyBytes() const { return m_MaxBodyBytes; }

    size_t InFlight() const { return m_Http.size() + m_Local.size(); }
    // Whether the next Poll has anything to finish or run (a transfer still moving has not).
    bool HasWork() const { return !m_Ended.empty() || !m_Local.empty() || !m_Deferred.empty(); }
    // Requests waiting on the network (local ones, and transfers that have ended, finish at
    // the next poll).
    size_t HttpInFlight() const { return m_Http.size() - m_Ended.size(); }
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
    // The web library's calls: which socket to watch for what, and when to call it back.
    static int OnSocket(void* easy, int fd, int what, void* driver, void* socketData);
    static int OnTimer(CURLM* multi, long milliseconds, void* driver);
    // Lets the web library act on `fd` (or on its time-outs) and takes the transfers it ended.
    void Act(int fd, int flags);
    void Ended(WebRequest& request, int curlCode);
    void Stall(WebRequest& request);

    Reactor& m_Reactor;
    std::function<void()> m_OnWork;
    CURLM* m_Multi = nullptr;
    std::unordered_map<int, std::unique_ptr<Reactor::Watch>> m_Sockets;
    Reactor::Timer m_Timer;
    std::vector<WebRequestPtr> m_Http; // every HTTP request not finished, moving or ended
    std::vector<WebRequestPtr> m_Ended; // transfers ended, for the next Poll to finish
    std::vector<WebRequestPtr> m_Local;
    std::vector<std::function<void()>> m_Deferred;
    PackageReader m_Packages;
    uint64_t m_MaxBodyBytes = kDefaultMaxResponseBytes;
};

} // namespace velmor::platform
