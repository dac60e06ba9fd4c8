#pragma once
// A real HTTP server on 127.0.0.1 for tests: serves fixed responses and folders, counts
// requests per path, and stops when destroyed. Header-only so any test program can use it.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmor::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        m_Server.set_keep_alive_max_count(100);
        m_Server.set_keep_alive_timeout(1);
        m_Server.set_file_request_handler([this](const httplib::Request& req, httplib::Response&) { Count(req.path); });
    }
    ~LoopbackHttpServer() { Stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& Raw() { return m_Server; }

    // A fixed response for GET `path`.
    void Serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "application/octet-stream") {
        m_Server.Get(path, [this, body, status, contentType](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            res.status = status;
            res.set_content(body, contentType);
        });
    }
    // Serves the files below `folder` under `prefix` ("/" by default).
    void ServeFolder(const std::string& folder, const std::string& prefix = "/") {
        if (!m_Server.set_mount_point(prefix, folder)) throw std::runtime_error("cannot serve " + folder);
    }

    // Starts on a free port of 127.0.0.1; returns once the server accepts connections.
    void Start() {
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        if (m_Port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_Server.is_running()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("server did not start");
            std::this_thread::yield();
        }
    }
    void Stop() {
        if (!m_Thread.joinable()) return;
        m_Server.stop();
        m_Thread.join();
    }

    int Port() const { return m_Port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

    int Requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Counts.find(path);
        return it == m_Counts.end() ? 0 : it->second;
    }
    int TotalRequests() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int n = 0;
        for (auto& [p, c] : m_Counts) n += c;
        return n;
    }
    void Count(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Counts[path];
    }

private:
    httplib::Server m_Server;
    std::thread m_Thread;
    int m_Port = 0;
    std::mutex m_Mutex;
    std::map<std::string, int> m_Counts;
};

} // namespace velmor::test
