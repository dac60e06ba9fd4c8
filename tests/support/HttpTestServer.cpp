/*
 * Runs an httplib server on a thread of its own and answers with fixed, late, failing or paced
 * bodies. A registered path gets a handler that counts the request and then builds its answer,
 * while the test reads counts and recorded posts from its own thread. One mutex guards the counts,
 * gates, posts and stop flag, and one condition variable wakes handlers that wait for a release or
 * for the stop. Start picks the port that Url puts into addresses; Stop raises the flag before it
 * joins the thread.
 */
#include "support/HttpTestServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace velmor::test {

HttpTestServer::HttpTestServer() : m_Server(std::make_unique<httplib::Server>()) {
    m_Server->set_keep_alive_max_count(100);
    // A client that keeps its connection open must not hold up Stop for long.
    m_Server->set_keep_alive_timeout(1);
    // Files from ServeFolder are sent by httplib itself, so this hook is where they get counted.
    m_Server->set_file_request_handler([this](const httplib::Request& req, httplib::Response&) { Count(req.path); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

void HttpTestServer::Count(const std::string& path) {
    std::lock_guard lock(m_Mutex);
    ++m_Counts[path];
}

int HttpTestServer::Requests(const std::string& path) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Counts.find(path);
    // Uses find, not operator[], so that asking about a path adds no entry for it.
    return it == m_Counts.end() ? 0 : it->second;
}

int HttpTestServer::TotalRequests() {
    std::lock_guard lock(m_Mutex);
    int n = 0;
    for (const auto& [path, count] : m_Counts) n += count;
    return n;
}

bool HttpTestServer::Running() const { return m_Server->is_running(); }

std::string HttpTestServer::Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

void HttpTestServer::Serve(const std::string& path, std::string body, int status, std::string contentType) {
    // The handler runs on a server thread after Serve has returned, so it holds copies of its
    // arguments.
    m_Server->Get(path, [this, body, status, contentType](const httplib::Request& req, httplib::Response& res) {
        Count(req.path);
        res.status = status;
        res.set_content(body, contentType);
    });
}

void HttpTestServer::Delayed(const std::string& path, std::string body, int delayMs) {
    m_Server->Get(path, [this, body, delayMs](const httplib::Request& req, httplib::Response& res) {
        Count(req.path);
        {
            std::unique_lock lock(m_Mutex);
            // The wait frees the mutex, so other requests go on meanwhile. Other notifications on
            // m_Changed don't shorten the delay, as the predicate looks only at m_Stopping; on a
            // stop the body is sent at once.
            m_Changed.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return m_Stopping; });
        }
        res.set_content(body, "application/octet-stream");
    });
}

void HttpTestServer::ServeFolder(const std::string& folder, const std::string& prefix) {
    // httplib refuses a folder that does not exist, so it must be created before this call.
    if (!m_Server->set_mount_point(prefix, folder)) throw std::runtime_error("cannot serve " + folder);
}

void HttpTestServer::FailFirst(const std::string& path, int failures, std::string body, int failStatus) {
    m_Server->Get(path, [this, failures, body, failStatus](const httplib::Request& req, httplib::Response& res) {
        Count(req.path);
        // Count has already included this request: with failures = 2, requests 1 and 2 fail and
        // request 3 gets the body. Requests locks m_Mutex itself, so it must not be held here.
        if (Requests(req.path) <= failures) {
            res.status = failStatus;
            res.set_content("failure", "text/plain");
            return;
        }
        res.set_content(body, "application/octet-stream");
    });
}

void HttpTestServer::Gated(const std::string& path, std::string body, size_t chunk, int released) {
    // Shared by the handler and m_Gates, so Release and SentBytes act on the state that the
    // running response reads.
    auto gate = std::make_shared<Gate>();
    gate->body = std::move(body);
    // A chunk of zero would divide by zero when the piece index is worked out.
    gate->chunk = chunk ? chunk : 1;
    gate->released = released;
    {
        std::lock_guard lock(m_Mutex);
        m_Gates[path] = gate;
    }
    m_Server->Get(path, [this, gate](const httplib::Request& req, httplib::Response& res) {
        Count(req.path);
        {
            std::lock_guard lock(m_Mutex);
            gate->sent = 0;
        }
        res.set_content_provider(
            gate->body.size(), "application/octet-stream", [this, gate](size_t offset, size_t, httplib::DataSink& sink) {
                std::unique_lock lock(m_Mutex);
                // Offsets advance by whole chunks, so the division gives the piece index. With
                // chunk 4 and a 10-byte body, offset 8 is piece 2: it waits until released is at
                // least 3, then sends the last 2 bytes.
                size_t piece = offset / gate->chunk;
                m_Changed.wait(lock, [&] { return m_Stopping || static_cast<int>(piece) < gate->released; });
                if (m_Stopping) return false;
                size_t n = std::min(gate->chunk, gate->body.size() - offset);
                // The write can block on a slow client, and holding the mutex through it would
                // stall Count, Release and Stop. The body is not changed after Gated, so it can be
                // read unlocked.
                lock.unlock();
                bool ok = sink.write(gate->body.data() + offset, n);
                lock.lock();
                gate->sent = offset + n;
                m_Changed.notify_all();
                return ok;
            });
    });
}

void HttpTestServer::Release(const std::string& path, int pieces) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Gates.find(path);
    if (it == m_Gates.end()) throw std::logic_error("no gated path " + path);
    it->second->released += pieces;
    m_Changed.notify_all();
}

size_t HttpTestServer::SentBytes(const std::string& path) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Gates.find(path);
    return it == m_Gates.end() ? 0 : it->second->sent;
}

void HttpTestServer::Drip(const std::string& path, std::string body, size_t chunk, int pauseMs, bool announceLength) {
    chunk = chunk ? chunk : 1;
    m_Server->Get(path, [this, body, chunk, pauseMs, announceLength](const httplib::Request& req, httplib::Response& res) {
        Count(req.path);
        auto piece = [this, body, chunk, pauseMs](size_t offset, httplib::DataSink& sink) {
            // The first piece goes out without a pause. wait_for returns the predicate's value, so
            // a plain timeout gives false and sends the next piece, while a stop gives true and
            // breaks off the response.
            if (offset > 0) {
                std::unique_lock lock(m_Mutex);
                if (m_Changed.wait_for(lock, std::chrono::milliseconds(pauseMs), [&] { return m_Stopping; })) return false;
            }
            size_t n = std::min(chunk, body.size() - offset);
            return sink.write(body.data() + offset, n);
        };
        if (announceLength) {
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
        } else {
            // Made afresh for each request, and held by pointer because the provider lambda is
            // const and could not change a captured value.
            auto offset = std::make_shared<size_t>(0);
            res.set_chunked_content_provider("application/octet-stream", [piece, offset, chunk, size = body.size()](size_t, httplib::DataSink& sink) {
                // Without an announced length, httplib learns the end of the body only from
                // done(). An empty body ends here on the first call.
                if (*offset >= size) {
                    sink.done();
                    return true;
                }
                if (!piece(*offset, sink)) return false;
                *offset += std::min(chunk, size - *offset);
                return true;
            });
        }
    });
}

void HttpTestServer::AcceptPosts(const std::string& path, std::string reply, int failures, int failStatus, int status) {
    m_Server->Post(path, [this, reply, failures, failStatus, status](const httplib::Request& req, httplib::Response& res) {
        Count(req.path);
        int n = 0;
        {
            std::lock_guard lock(m_Mutex);
            m_Posts[req.path].push_back(req.body);
            // Storing and numbering under one lock gives simultaneous posts different numbers.
            // Rejected bodies are kept too: with failures = 1, the first post fails but still
            // appears in PostBodies.
            n = static_cast<int>(m_Posts[req.path].size());
        }
        res.status = n <= failures ? failStatus : status;
        res.set_content(n <= failures ? std::string("failure") : reply, "text/plain");
    });
}

std::vector<std::string> HttpTestServer::PostBodies(const std::string& path) {
    std::lock_guard lock(m_Mutex);
    return m_Posts[path];
}

void HttpTestServer::Start() {
    // Binding happens before the thread starts, so the port is known and a failure is thrown to
    // the caller.
    m_Port = m_Server->bind_to_any_port("127.0.0.1");
    if (m_Port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    m_Thread = std::thread([this] { m_Server->listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_Server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the test HTTP server did not start");
        std::this_thread::yield();
    }
}

void HttpTestServer::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        // Set under the mutex so that a handler cannot test the flag, miss the notification and
        // then sleep on. It must precede the join, which waits for running handlers.
        m_Stopping = true;
        m_Changed.notify_all();
    }
    // Covers a server that was never started and the destructor's call after an explicit Stop.
    if (!m_Thread.joinable()) return;
    m_Server->stop();
    m_Thread.join();
}

} // namespace velmor::test
