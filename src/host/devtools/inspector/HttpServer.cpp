/*
 * Accepts connections on one thread and hands them through a locked queue to worker threads, each
 * of which reads one request, runs the matching handler and closes the socket. Handlers therefore
 * run on worker threads, several at a time. Routes must be complete before Start because workers
 * read the table without a lock; the mutex covers only the connection queue and the stop flag.
 * Stop wakes the threads and joins them before the sockets are closed.
 */
#include "host/devtools/inspector/HttpServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <fcntl.h>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace velmor::devtools {

namespace {
// Tested before each receive, so a head can exceed this by up to one 4096-byte block.
constexpr size_t kMaxHead = 16 * 1024;
constexpr int kIoSeconds = 5; // a client that stalls longer is dropped

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return status >= 500 ? "Service Unavailable" : "Error";
    }
}

void SendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process; an error or a
        // timeout abandons the rest of the reply.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

void Answer(int fd, const Reply& reply) {
    SendAll(fd, fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
                            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
                            reply.status, Reason(reply.status), reply.contentType, reply.body.size()) +
                    reply.body);
}

std::map<std::string, std::string> ParseQuery(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        size_t eq = pair.find('=');
        // Splitting comes before decoding, so an escaped '&' or '=' stays inside its value.
        // "a=1&b" gives a = "1" and b = ""; when a name repeats, the last value wins.
        out[UrlDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}
} // namespace

std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) && std::isxdigit(uint8_t(text[i + 2]))) {
            // "%20" is read as hexadecimal 20, which is 32, a space. An escape that is cut short
            // or has other characters after the '%' is copied as it stands.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += text[i];
    }
    return out;
}

namespace {
// "127.0.0.1", "localhost", "[::1]" and the like, with or without ":port".
bool IsLoopbackName(std::string host) {
    // "[::1]:8080" has its ']' at index 4, so three characters from index 1 give "::1". Without
    // brackets, a single colon starts a port, while two or more mean a bare IPv6 address, which is
    // kept whole.
    if (host.starts_with("[")) host = host.substr(1, host.find(']') - 1);
    else if (const size_t colon = host.find(':'); colon != std::string::npos && host.find(':', colon + 1) == std::string::npos)
        host = host.substr(0, colon);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host.ends_with(".localhost") || host == "::1" || host.starts_with("127.");
}
} // namespace

HttpServer::HttpServer(const std::string& host, int port) : m_LoopbackNamesOnly(IsLoopbackName(host)) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string where = fmt::format("{}:{}", host, port);
    if (int e = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); e != 0)
        throw std::runtime_error("cannot serve the inspector on " + where + ": " + gai_strerror(e));
    int error = 0;
    // A name can resolve to several addresses; the first one that binds and listens is used. The
    // error of the last failed attempt is kept for the exception.
    for (addrinfo* a = found; a && m_Listen < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 16) == 0) {
            m_Listen = fd;
            sockaddr_storage bound{};
            socklen_t n = sizeof bound;
            // With port 0 the system picks the port, so the real number has to be read back from
            // the bound socket.
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &n);
            m_Port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                       : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        } else {
            error = errno;
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (m_Listen < 0) throw std::runtime_error("cannot serve the inspector on " + where + ": " + std::strerror(error));
    if (pipe2(m_Wake, O_CLOEXEC) != 0) {
        // The destructor does not run when a constructor throws, so the listening socket has to be
        // closed here.
        close(m_Listen);
        throw std::runtime_error(std::string("cannot start the inspector: ") + std::strerror(errno));
    }
}

HttpServer::~HttpServer() {
    Stop();
    if (m_Listen >= 0) close(m_Listen);
    for (int fd : m_Wake)
        if (fd >= 0) close(fd);
}

void HttpServer::Route(const std::string& method, const std::string& path, Handler handler) {
    m_Routes[{method, path}] = std::move(handler);
}

void HttpServer::Start(int workers) {
    for (int i = 0; i < workers; ++i) m_Workers.emplace_back([this] { Work(); });
    m_Acceptor = std::thread([this] { Accept(); });
}

// Ends both kinds of thread and waits for them. A worker in the middle of a request finishes it
// first, so a slow handler delays the return. A repeated call returns at once.
void HttpServer::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        if (m_Stopping) return;
        // Set under the mutex so that a worker between testing its wait condition and going to
        // sleep cannot miss the notification.
        m_Stopping = true;
    }
    m_Ready.notify_all();
    if (m_Wake[1] >= 0) {
        // The accepting thread sleeps in poll without a timeout and does not look at the stop
        // flag; this byte is what wakes it. The byte is not read, so the pipe stays readable.
        ssize_t woken = write(m_Wake[1], "x", 1);
        (void)woken;
    }
    if (m_Acceptor.joinable()) m_Acceptor.join();
    for (auto& w : m_Workers) w.join();
    m_Workers.clear();
    // Connections still queued are closed without an answer. All threads are joined by now, so no
    // lock is needed.
    for (int fd : m_Connections) close(fd);
    m_Connections.clear();
}

void HttpServer::Accept() {
    pollfd fds[2] = {{m_Listen, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
    while (true) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The limit applies to each single receive or send, not to the whole request. Without it a
        // silent client would hold a worker, and with it Stop, indefinitely.
        timeval t{kIoSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
        std::lock_guard lock(m_Mutex);
        m_Connections.push_back(fd);
        m_Ready.notify_one();
    }
}

void HttpServer::Work() {
    while (true) {
        int fd;
        {
            std::unique_lock lock(m_Mutex);
            m_Ready.wait(lock, [this] { return m_Stopping || !m_Connections.empty(); });
            // Stopping takes precedence over waiting connections; those are left for Stop to
            // close.
            if (m_Stopping) return;
            fd = m_Connections.front();
            m_Connections.pop_front();
        }
        // Runs outside the lock, so the other workers can take connections meanwhile. Serve
        // returns early in many places and leaves closing the socket to this loop.
        Serve(fd);
        close(fd);
    }
}

void HttpServer::Serve(int fd) {
    std::string data;
    size_t headEnd;
    char block[4096];
    // The search covers all data received so far because the blank line may be split between two
    // blocks.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead) return Answer(fd, {400, "text/plain", "request head too long"});
        ssize_t n = recv(fd, block, sizeof block, 0);
        if (n <= 0) return;
        data.append(block, size_t(n));
    }
    HttpRequest req;
    const size_t lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    // For "GET /api/log?after=5 HTTP/1.1" the target is what lies between the first and the last
    // space, "/api/log?after=5". With only one space both searches find the same position and the
    // line is refused.
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return Answer(fd, {400, "text/plain", "bad request line"});
    req.method = line.substr(0, s1);
    std::string target = line.substr(s1 + 1, s2 - s1 - 1);
    size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = ParseQuery(target.substr(q + 1));
    // headEnd is where the last header line ends, so each search for a line end succeeds. With no
    // headers at all lineEnd equals headEnd and the loop is skipped.
    for (size_t at = lineEnd + 2; at < headEnd;) {
        size_t end = data.find("\r\n", at);
        std::string header = data.substr(at, end - at);
        at = end + 2;
        size_t colon = header.find(':');
        if (colon == std::string::npos) continue;
        std::string name = header.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t v = header.find_first_not_of(" \t", colon + 1);
        req.headers[name] = v == std::string::npos ? "" : header.substr(v);
    }
    if (auto it = req.headers.find("host"); m_LoopbackNamesOnly && it != req.headers.end() && !IsLoopbackName(it->second))
        return Answer(fd, {403, "text/plain", "the inspector answers requests for a loopback name only (this one named " + it->second + ")"});
    size_t length = 0;
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
        try {
            length = std::stoul(it->second);
        } catch (const std::exception&) {
            return Answer(fd, {400, "text/plain", "bad Content-Length"});
        }
    }
    // Refused on the declared length, before any more of the body is received.
    if (length > kMaxBody) return Answer(fd, {413, "application/json", R"({"ok":false,"error":"the request is longer than 64 KiB"})"});
    // The last block of the head may already hold the start of the body, or all of it.
    req.body = data.substr(headEnd + 4);
    while (req.body.size() < length) {
        ssize_t n = recv(fd, block, sizeof block, 0);
        if (n <= 0) return;
        req.body.append(block, size_t(n));
    }
    // Drops bytes beyond the declared length. Without a Content-Length the length is 0 and the
    // body ends up empty.
    req.body.resize(length);
    // Method and path must match exactly; a known path with another method also gets 404.
    auto route = m_Routes.find({req.method, req.path});
    if (route == m_Routes.end()) return Answer(fd, {404, "text/plain", "no such page"});
    // An exception that left the worker's thread function would terminate the whole process, so it
    // becomes a 500 reply carrying its message.
    try {
        Answer(fd, route->second(req));
    } catch (const std::exception& e) {
        Answer(fd, {500, "text/plain", e.what()});
    }
}

} // namespace velmor::devtools
