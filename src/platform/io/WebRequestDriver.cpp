/*
 * Runs web requests on a reactor's thread without blocking on the network. Start queues local URLs
 * and hands HTTP ones to libcurl's multi interface, whose callbacks tell the reactor which sockets
 * and which timeout to watch. Reactor events come back through Act, which only notes the transfers
 * that ended. Poll later completes both kinds, so results appear there and not in the middle of a
 * network callback. The request lists hold shared pointers, which keep a request alive while
 * libcurl has raw pointers into it.
 */
#include "platform/io/WebRequestDriver.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/io/Url.h"

namespace velmor::platform {

namespace {

// libcurl's global setup is per process, while drivers may exist on several threads, hence
// call_once.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each response in a redirect chain sends its own status line, and the later one overwrites the
// earlier, so the final response's line remains. The data has no terminating zero, so the length
// is passed on. Returning less than the full size would fail the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
        *static_cast<std::string*>(user) = line;
    }
    return size * count;
}

} // namespace

size_t WebRequestDriver::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    const size_t n = size * count;
    // A body of exactly the limit passes: with a limit of 10 and 6 bytes held, a chunk of 4 is
    // stored and a chunk of 5 ends the transfer. The flag lets FinishHttp name the real cause
    // instead of libcurl's write error.
    if (r->m_Data.size() + n > r->m_MaxBody) {
        r->m_TooLarge = true;
        return 0; // fails the transfer
    }
    r->m_Data.insert(r->m_Data.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    curl_off_t length = -1;
    if (curl_easy_getinfo(r->m_Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) r->m_ContentLength = length;
    if (r->m_StallTimer) r->m_StallTimer->Arm(r->m_StallSeconds); // the body moves: a new stall window
    return n;
}

// libcurl calls this whenever its interest in a socket changes: a new socket gets a watch, a known
// one gets new events, and a removed one loses its watch.
int WebRequestDriver::OnSocket(void*, int fd, int what, void* user, void*) {
    auto* d = static_cast<WebRequestDriver*>(user);
    if (what == CURL_POLL_REMOVE) {
        d->m_Sockets.erase(fd);
        return 0;
    }
    const std::uint32_t events = (what & CURL_POLL_IN ? EPOLLIN : 0u) | (what & CURL_POLL_OUT ? EPOLLOUT : 0u);
    try {
        // Indexing creates an empty slot for a new socket; the catch below erases it again if no
        // watch can be made.
        auto& watch = d->m_Sockets[fd];
        if (watch) {
            watch->Change(events);
        } else {
            // Level-triggered: the library may leave bytes unread and expects to hear of them again.
            watch = std::make_unique<Reactor::Watch>(d->m_Reactor, fd, events, [d, fd](std::uint32_t ev) {
                int flags = 0;
                // A hang-up is passed on as readable, so that libcurl reads the socket and
                // discovers the end itself.
                if (ev & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) flags |= CURL_CSELECT_IN;
                if (ev & EPOLLOUT) flags |= CURL_CSELECT_OUT;
                if (ev & EPOLLERR) flags |= CURL_CSELECT_ERR;
                d->Act(fd, flags);
            }, Reactor::Trigger::Level);
        }
    } catch (const std::exception&) {
        // The exception stops here because it must not travel through the C library that called
        // this function.
        d->m_Sockets.erase(fd);
        return -1; // the library fails the transfer
    }
    return 0;
}

// A negative value means that no timeout is wanted; 250 arms the timer for 0.25 s. Even 0 goes
// through the timer, since libcurl must not be called back into from its own callback.
int WebRequestDriver::OnTimer(CURLM*, long milliseconds, void* user) {
    auto* d = static_cast<WebRequestDriver*>(user);
    if (milliseconds < 0) d->m_Timer.Cancel();
    else d->m_Timer.Arm(static_cast<double>(milliseconds) / 1000.0);
    return 0;
}

// Lets libcurl work on one socket, or on its timeouts when fd is CURL_SOCKET_TIMEOUT, then drains
// its completion messages. One call can end several transfers, hence the loop.
void WebRequestDriver::Act(int fd, int flags) {
    int running = 0;
    curl_multi_socket_action(m_Multi, fd, flags, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_Multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* r = nullptr;
        // Gets back the request pointer that StartHttp stored with CURLOPT_PRIVATE.
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        if (r) Ended(*r, msg->data.result);
    }
}

void WebRequestDriver::Ended(WebRequest& r, int curlCode) {
    // The first result stands; a later one for the same request is dropped.
    if (r.m_Transferred) return;
    r.m_Transferred = true;
    r.m_CurlResult = curlCode;
    r.m_StallTimer.reset();
    // Copies the shared pointer but leaves the request in m_Http, where Abort and FinishHttp still
    // look it up.
    for (auto& p : m_Http)
        if (p.get() == &r) m_Ended.push_back(p);
    if (m_OnWork) m_OnWork();
}

void WebRequestDriver::Stall(WebRequest& r) {
    r.m_Stalled = true;
    // Nothing more of it is wanted: a late answer must not turn it into a success.
    curl_multi_remove_handle(m_Multi, r.m_Easy);
    // A removed handle yields no completion message, so the end is recorded by hand.
    Ended(r, CURLE_OPERATION_TIMEDOUT);
}

// Accepts plain digits only, so "5000000" counts while "5MB", "-1" and "0" give the default. The
// cap of 18 digits keeps the value below the 64-bit limit, so stoull cannot overflow.
uint64_t MaxResponseBytes(const InstallSettings& settings) {
    const std::string text = settings.Get("MaxResponseBytes");
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return kDefaultMaxResponseBytes;
    const uint64_t bytes = std::stoull(text);
    return bytes ? bytes : kDefaultMaxResponseBytes;
}

// The web library is set up with the first web transfer, not here: a run that only reads
// local files never loads it.
WebRequestDriver::WebRequestDriver() : WebRequestDriver(Reactor::ForThisThread()) {}

WebRequestDriver::WebRequestDriver(Reactor& reactor)
    : m_Reactor(reactor), m_Timer(reactor, [this] { Act(CURL_SOCKET_TIMEOUT, 0); }) {}

// The callbacks are installed before any transfer is added, as otherwise libcurl's first socket
// and timer requests would be lost. They carry this driver's address, so it must not move.
CURLM* WebRequestDriver::Multi() {
    if (!m_Multi) {
        GlobalInit();
        m_Multi = curl_multi_init();
        curl_multi_setopt(m_Multi, CURLMOPT_SOCKETFUNCTION, OnSocket);
        curl_multi_setopt(m_Multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_Multi, CURLMOPT_TIMERFUNCTION, OnTimer);
        curl_multi_setopt(m_Multi, CURLMOPT_TIMERDATA, this);
    }
    return m_Multi;
}

WebRequestDriver::~WebRequestDriver() {
    // Works on copies, because Abort removes entries from the member lists during the loops.
    auto http = m_Http;
    auto local = m_Local;
    for (auto& r : http) Abort(*r);
    for (auto& r : local) Abort(*r);
    // Comes after the aborts have taken out the transfers. The members still exist here, so
    // callbacks made during the cleanup find them.
    if (m_Multi) curl_multi_cleanup(m_Multi);
}

WebRequestPtr WebRequestDriver::Get(const std::string& url, const WebRequestOptions& options) {
    return Start(url, WebRequest::Method::Get, {}, options);
}

WebRequestPtr WebRequestDriver::Post(const std::string& url, Bytes body, const WebRequestOptions& options) {
    return Start(url, WebRequest::Method::Post, std::move(body), options);
}

WebRequestPtr WebRequestDriver::Start(const std::string& url, WebRequest::Method method, Bytes body,
                                      const WebRequestOptions& options) {
    WebRequestPtr request(new WebRequest(url, method));
    request->m_Body = std::move(body);
    request->m_Driver = this;
    // Every other kind, unsupported URLs included, is queued and gets its result or error in a
    // later Poll.
    if (ParseWebLocation(url).kind == WebLocation::Kind::Http) StartHttp(request, options);
    else m_Local.push_back(request);
    return request;
}

void WebRequestDriver::StartHttp(const WebRequestPtr& request, const WebRequestOptions& o) {
    CURLM* multi = Multi();
    CURL* easy = curl_easy_init();
    WebRequest& r = *request;
    r.m_Easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, r.m_Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    // A limit of 0 in the options means the driver's own limit.
    r.m_MaxBody = o.maxBodyBytes ? o.maxBodyBytes : m_MaxBodyBytes;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r.m_StatusLine);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.m_CurlError);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process and its
    // other threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Only web schemes: a redirect must never turn a request into file:// or worse.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Limits the whole transfer, however steadily it moves, whereas the stall timer below limits
    // only the gaps.
    if (o.timeoutSeconds > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, o.timeoutSeconds);
    if (o.stallSeconds > 0) {
        r.m_StallSeconds = o.stallSeconds;
        r.m_StallTimer = std::make_unique<Reactor::Timer>(m_Reactor, [this, &r] { Stall(r); });
        // Armed from the start, so connecting and waiting for the headers count too; only body
        // bytes renew it.
        r.m_StallTimer->Arm(o.stallSeconds);
    }
    std::vector<std::string> headers = o.headers;
    if (r.m_Method == WebRequest::Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so m_Body must stay unchanged until the transfer is
        // over.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.m_Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.m_Body.size()));
        headers.push_back("Content-Type: " + (o.contentType.empty() ? "application/octet-stream" : o.contentType));
        headers.push_back("Expect:"); // no 100-continue round trip
    }
    // The list copies each string, so the local vector may go, but the list itself must outlive
    // the transfer; Detach frees it.
    for (auto& h : headers) r.m_Headers = curl_slist_append(r.m_Headers, h.c_str());
    if (r.m_Headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.m_Headers);
    curl_multi_add_handle(multi, easy);
    m_Http.push_back(request);
}

void WebRequestDriver::Poll() {
    // Moved out first, so that functions deferred while these run wait for the next Poll.
    auto deferred = std::move(m_Deferred);
    m_Deferred.clear();
    for (auto& fn : deferred) fn();
    // Local requests started before this poll complete now; ones their callbacks start wait.
    auto local = std::move(m_Local);
    m_Local.clear();
    for (auto& r : local) {
        // An earlier callback in this loop may have aborted this request.
        if (!r->m_Done) CompleteLocal(*r);
    }

    // Transfers that ended while the reactor was polled; an OnDone may abort a later one.
    auto ended = std::move(m_Ended);
    m_Ended.clear();
    for (auto& r : ended)
        if (r->m_Driver == this && !r->m_Done) FinishHttp(*r, r->m_CurlResult);
}

void WebRequestDriver::WaitForActivity(int milliseconds) {
    // Without a transfer in flight there is nothing to wait for, and waiting would only cost the
    // full time.
    if (HasWork() || HttpInFlight() == 0) return;
    m_Reactor.Poll(milliseconds / 1000.0);
}

void WebRequestDriver::CompleteLocal(WebRequest& r) {
    auto keep = std::find_if(m_Local.begin(), m_Local.end(), [&](auto& p) { return p.get() == &r; });
    if (keep != m_Local.end()) m_Local.erase(keep);
    r.m_Driver = nullptr;
    WebLocation loc = ParseWebLocation(r.m_Url);
    std::string error;
    if (loc.kind == WebLocation::Kind::Unsupported) {
        // The error text may end up in a log, so credentials are masked.
        error = "Unsupported URL: " + RedactUrl(r.m_Url);
    } else if (r.m_Method == WebRequest::Method::Post) {
        error = "Cannot POST to a local URL: " + RedactUrl(r.m_Url);
    } else {
        try {
            r.m_Data = loc.kind == WebLocation::Kind::File ? files::ReadBytes(loc.path)
                                                           : m_Packages.Read(loc.path, loc.entry);
        } catch (const FileError& e) {
            error = e.what();
        }
    }
    r.Finish(std::move(error));
}

// The order of the checks matters: an oversized or stalled response also carries a libcurl error
// code, so the specific causes come first. The HTTP status decides only when the transfer itself
// succeeded. Apart from the oversized case, the body received so far is kept.
void WebRequestDriver::FinishHttp(WebRequest& r, int curlCode) {
    long status = 0;
    // Must be read before Detach destroys the handle.
    curl_easy_getinfo(r.m_Easy, CURLINFO_RESPONSE_CODE, &status);
    r.m_Status = status;
    std::string error;
    if (r.m_TooLarge) {
        error = "Response larger than " + std::to_string(r.m_MaxBody) + " bytes";
        r.m_Data = {};
    } else if (r.m_Stalled) {
        char text[96];
        std::snprintf(text, sizeof text, "Timeout was reached: nothing received for %g s", r.m_StallSeconds);
        error = text;
    } else if (curlCode != CURLE_OK) {
        error = curl_easy_strerror(static_cast<CURLcode>(curlCode));
        if (r.m_CurlError[0]) error += std::string(": ") + r.m_CurlError;
    } else if (status >= 400) {
        error = r.m_StatusLine.empty() ? "HTTP status " + std::to_string(status) : r.m_StatusLine;
    }
    auto keep = std::find_if(m_Http.begin(), m_Http.end(), [&](auto& p) { return p.get() == &r; });
    // Detach drops the list entries, so this reference keeps the request alive through Finish.
    WebRequestPtr hold = keep != m_Http.end() ? *keep : nullptr;
    Detach(r);
    r.Finish(std::move(error));
}

// Cuts all ties between request and driver, for finished and aborted requests alike. The handle
// leaves the multi before its cleanup, as libcurl requires; after Stall it is already out, and the
// second removal does nothing. Dropping the list entries can release the last reference, so
// callers hold their own.
void WebRequestDriver::Detach(WebRequest& r) {
    r.m_StallTimer.reset();
    if (r.m_Easy) {
        curl_multi_remove_handle(m_Multi, r.m_Easy);
        curl_easy_cleanup(r.m_Easy);
        r.m_Easy = nullptr;
    }
    if (r.m_Headers) {
        curl_slist_free_all(r.m_Headers);
        r.m_Headers = nullptr;
    }
    r.m_Driver = nullptr;
    auto drop = [&](std::vector<WebRequestPtr>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &r; }), v.end());
    };
    drop(m_Http);
    drop(m_Ended);
    drop(m_Local);
}

void WebRequestDriver::Abort(WebRequest& r) {
    WebRequestPtr hold;
    // Ended transfers are still in m_Http, so m_Ended needs no search.
    for (auto& p : m_Http) if (p.get() == &r) hold = p;
    for (auto& p : m_Local) if (p.get() == &r) hold = p;
    Detach(r);
    r.Finish("Request aborted");
}

} // namespace velmor::platform
