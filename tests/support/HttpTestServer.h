#pragma once
// The one real HTTP server of the tests, on 127.0.0.1. Besides fixed responses and folders it
// can fail the first requests of a path, send a body in chunks that the test releases one by
// one (a stall is a body whose remaining chunks are never released), drip a body slowly on
// its own, and keep every request body of a path byte for byte. Requests are counted per path.
//
// Handlers run on the server's threads; every query here is thread-safe. Stop (or the
// destructor) wakes every held response first, so the server always stops. httplib stays
// out of this header: a test that needs its own handlers includes <httplib.h> and uses Raw().
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace velmor::test {

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // GET `path`: `body` with `status`.
    void Serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "application/octet-stream");
    // Serves the files below `folder` under `prefix` ("/" by default).
    void ServeFolder(const std::string& folder, const std::string& prefix = "/");
    // GET `path`: `body`, after `delayMs` milliseconds of silence.
    void Delayed(const std::string& path, std::string body, int delayMs);
    // GET `path`: the first `failures` requests get `failStatus` with a short error page,
    // the later ones `body`.
    void FailFirst(const std::string& path, int failures, std::string body, int failStatus = 500);
    // GET `path`: announces the whole length of `body`, then sends it in `chunk`-byte pieces,
    // each only once released with Release(path). `released` pieces are free at once. A
    // piece released counts for every request of the path.
    void Gated(const std::string& path, std::string body, size_t chunk, int released = 0);
    void Release(const std::string& path, int pieces = 1);
    // Bytes written so far by the latest request of a gated path.
    size_t SentBytes(const std::string& path);
    // GET `path`: `body` in `chunk`-byte pieces, `pauseMs` apart, with its length announced
    // (or, with announceLength false, in chunked encoding without one).
    void Drip(const std::string& path, std::string body, size_t chunk, int pauseMs, bool announceLength = true);
    // POST `path`: records the body; the first `failures` requests get `failStatus`, the
    // later ones `status` with `reply`.
    void AcceptPosts(const std::string& path, std::string reply = "ok", int failures = 0, int failStatus = 500,
                     int status = 200);
    std::vector<std::string> PostBodies(const std::string& path);

    // Starts on a free port of 127.0.0.1; returns once the server accepts connections.
    void Start();
    void Stop();
    bool Running() const;

    int Port() const { return m_Port; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    std::string BaseUrl() const { return Url(""); }
    int Requests(const std::string& path);
    int TotalRequests();
    // Counts a request of `path` (for handlers of the test's own).
    void Count(const std::string& path);
    // The server itself, for handlers of the test's own (include <httplib.h>).
    httplib::Server& Raw() { return *m_Server; }

private:
    struct Gate {
        std::string body;
        size_t chunk = 1;
        int released = 0;
        size_t sent = 0;
    };

    std::unique_ptr<httplib::Server> m_Server;
    std::thread m_Thread;
    int m_Port = 0;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Stopping = false;
    std::map<std::string, int> m_Counts;
    std::map<std::string, std::shared_ptr<Gate>> m_Gates;
    std::map<std::string, std::vector<std::string>> m_Posts;
};

} // namespace velmor::test
