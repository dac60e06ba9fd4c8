#pragma once
// One asynchronous web request: file://, jar:file://PACKAGE!/entry or http(s)://.
//
// A request is started by WebRequestDriver. Its bytes arrive through the thread's I/O reactor
// (between frames) and it is finished by the driver's Poll(), once per frame on the main
// thread, so every field below changes between frames and never under a reader's feet. A
// routine waits for one with `co_await` (it has IsDone()). A request is never done inside the
// call that starts it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Reactor.h"
#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"

typedef void CURL;
struct curl_slist;

namespace velmor::platform {

class WebRequestDriver;

class WebRequest {
public:
    enum class Method { Get, Post };

    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    const std::string& Url() const { return m_Url; }
    Method GetMethod() const { return m_Method; }

    bool IsDone() const { return m_Done; }
    // Empty while running and on success. An HTTP status of 400 or more fails the
    // request with the status line ("HTTP/1.1 404 Not Found"); a transfer failure
    // says what failed ("Couldn't connect to server: ...").
    const std::string& Error() const { return m_Error; }
    bool Succeeded() const { return m_Done && m_Error.empty(); }
    // 0..1: the share of the response received; 1 once done.
    float Progress() const;
    // The HTTP status; 0 for local files or when no response arrived.
    long StatusCode() const { return m_Status; }
    uint64_t DownloadedBytes() const { return m_Data.size(); }
    // Whether it failed because nothing of the body arrived for its stall limit.
    bool Stalled() const { return m_Stalled; }

    // The response body (complete once done; also kept on failure, e.g. an error page).
    const Bytes& Data() const { return m_Data; }
    Bytes TakeData() { return std::move(m_Data); }
    // The body as UTF-8 text, a byte-order mark dropped.
    std::string Text() const;
    // The body decoded as an image. Throws ImageError when it is none.
    Image DecodedImage() const;

    // Runs `fn` once on the main thread when the request is done (at once if it is).
    void OnDone(std::function<void(WebRequest&)> fn);

    // Ends the request now with the error "Request aborted". Safe when done already.
    void Abort();

private:
    friend class WebRequestDriver;
    WebRequest(std::string url, Method method) : m_Url(std::move(url)), m_Method(method) {}
    void Finish(std::string error);

    std::string m_Url;
    Method m_Method;
    bool m_Done = false;
    std::string m_Error;
    long m_Status = 0;
    Bytes m_Data;
    Bytes m_Body;              // POST body
    std::string m_StatusLine;  // last "HTTP/..." header line
    int64_t m_ContentLength = -1;
    uint64_t m_MaxBody = 0;    // bytes the response may hold
    bool m_TooLarge = false;
    bool m_Stalled = false;
    std::function<void(WebRequest&)> m_OnDone;

    // HTTP: set when the transfer has ended, until the driver's next Poll finishes the request.
    bool m_Transferred = false;
    int m_CurlResult = 0;
    double m_StallSeconds = 0;
    std::unique_ptr<Reactor::Timer> m_StallTimer;

    WebRequestDriver* m_Driver = nullptr; // while in flight
    CURL* m_Easy = nullptr;               // HTTP only
    ::curl_slist* m_Headers = nullptr;
    char m_CurlError[256] = {0};
};

using WebRequestPtr = std::shared_ptr<WebRequest>;

} // namespace velmor::platform
