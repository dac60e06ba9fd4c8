/*
 * Accepts debugger connections on a thread of its own and keeps the newest in a single slot,
 * m_Waiting, until someone takes it. AcceptLoop fills the slot under m_Mutex and notifies;
 * TakeClient and WaitClient empty it, the second after waiting.
 */
#include "host/debug/DebugServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace velmor::debug {

DebugServer::DebugServer(int port, bool anyInterface) {
    if (port < 0 || port > 65535) throw std::runtime_error(fmt::format("--debug-port {}: not a port (0 to 65535)", port));
    m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listen < 0) throw std::runtime_error(std::string("cannot open a socket for the debugger: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(anyInterface ? INADDR_ANY : INADDR_LOOPBACK);
    if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_Listen, 4) != 0) {
        // Saved because close may overwrite errno. The socket is closed by hand since a
        // constructor that throws gets no destructor call.
        const int error = errno;
        ::close(m_Listen);
        throw std::runtime_error(fmt::format("cannot listen for a debugger on port {}: {} (pick another --debug-port)", port,
                                             std::strerror(error)));
    }
    // Port 0 lets the system pick a free one, so the number for Port() is read back from the
    // socket.
    socklen_t size = sizeof address;
    ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_Port = ntohs(address.sin_port);
    m_Acceptor = std::thread([this] { AcceptLoop(); });
}

DebugServer::~DebugServer() {
    m_Stop = true;
    // The loop looks at m_Stop at least every tenth of a second. The socket is closed after the
    // join, as the loop still polls it until then.
    m_Acceptor.join();
    ::close(m_Listen);
}

void DebugServer::AcceptLoop() {
    while (!m_Stop) {
        pollfd p{m_Listen, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Sends small messages at once instead of holding them back to be joined with later ones.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto channel = std::make_shared<DapChannel>(client, client, /*closeOnDestroy=*/true);
        std::lock_guard lock(m_Mutex);
        m_Waiting = std::move(channel); // a newer client replaces one not yet taken
        m_Arrived.notify_all();
    }
}

std::shared_ptr<DapChannel> DebugServer::TakeClient() {
    std::lock_guard lock(m_Mutex);
    // Moving out leaves m_Waiting null, so each client is handed over once.
    return std::move(m_Waiting);
}

std::shared_ptr<DapChannel> DebugServer::WaitClient(double seconds) {
    std::unique_lock lock(m_Mutex);
    // Returns at once when a client already waits; after a time-out the slot is still null, and so
    // is the result.
    m_Arrived.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_Waiting != nullptr; });
    return std::move(m_Waiting);
}

} // namespace velmor::debug
