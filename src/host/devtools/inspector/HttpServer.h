#pragma once
// A small HTTP/1.1 server for the inspector: one request per connection (answered with
// "Connection: close"), a listening thread and a few workers that sleep until a request
// comes. Built on plain sockets: Debian's cpp-httplib is a shared library that would bring
// TLS and the shared C++ library into every start of the player.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/devtools/inspector/MainThreadQueue.h"

namespace velmor::devtools {

struct HttpRequest {
    std::string method, path;
    std::map<std::string, std::string> query;   // decoded
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string Query(const std::string& name) const {
        auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    }
};

class HttpServer {
public:
    using Handler = std::function<Reply(const HttpRequest&)>;
    static constexpr size_t kMaxBody = 64 * 1024;

    // Binds and listens (port 0: any free one). Throws std::runtime_error naming the address.
    HttpServer(const std::string& host, int port);
    ~HttpServer(); // Stop()
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Before Start.
    void Route(const std::string& method, const std::string& path, Handler handler);
    void Start(int workers = 4);
    void Stop();
    int Port() const { return m_Port; }

private:
    void Accept();
    void Work();
    void Serve(int fd);

    int m_Listen = -1;
    int m_Wake[2] = {-1, -1}; // written to stop the listening thread
    int m_Port = 0;
    // Listening on loopback only: requests must name a loopback host, so a web page of another
    // site that its DNS points at this machine (DNS rebinding) cannot read the game.
    bool m_LoopbackNamesOnly = false;
    std::map<std::pair<std::string, std::string>, Handler> m_Routes;
    std::thread m_Acceptor;
    std::vector<std::thread> m_Workers;
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<int> m_Connections;
    bool m_Stopping = false;
};

// "a%20b+c" -> "a b c".
std::string UrlDecode(const std::string& text);

} // namespace velmor::devtools
