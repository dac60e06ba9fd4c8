#pragma once
// Helpers of the socket tests: the server's message ids (from docs/game-server.md), a fixture
// with an application context (whose engine log keeps the error lines), a client and its
// event queue, and a raw loopback peer that shows the exact bytes the client writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "host/network/SocketClient.h"
#include "support/AppFixture.h"
#include "support/GameServerProcess.h"
#include "support/WaitUntil.h"

namespace velmor::nettest {

// Message ids of velmor-game-server.
enum : std::uint16_t {
    Echo = 1, Login = 2, Push = 3, CloseRequest = 4, Raw = 5, Stream = 6,
    SplitMode = 10, ZeroFrame = 11, DropMidFrame = 12, ResetRequest = 13, Sessions = 14,
    Hello = 1000, StreamItem = 1001, StreamEnd = 1002,
};

using test::WaitUntil;

class SocketClientFixture : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        client = std::make_unique<SocketClient>(queue);
    }
    void TearDown() override { client.reset(); }

    std::vector<std::string> ErrorLines() { return Logged(platform::LogType::Error); }
    // The newest "closed" error line, waiting for it: the I/O thread hands it to the main
    // thread just after it queues the event a test has seen (and the connect's own error
    // line came before), and a frame logs it. Empty when none comes.
    std::string ClosedLine() {
        const auto newest = [&] {
            const auto lines = ErrorLines();
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                if (it->starts_with("Connection was closed by the server:>")) return *it;
            return std::string();
        };
        WaitUntil([&] {
            engine().Step();
            return !newest().empty();
        });
        return newest();
    }
    void ClearLog() { engine().Log().ClearHistory(); }

    // Moves what is queued into `events`; true once at least `count` events have arrived in all.
    bool WaitEvents(std::size_t count) {
        return WaitUntil([&] {
            queue.Drain([&](SocketEvent& e) { events.push_back(std::move(e)); });
            return events.size() >= count;
        });
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& e : events) codes.push_back(e.code);
        return codes;
    }
    void Send(std::uint16_t id, const std::function<void(ByteBuffer&)>& body = {}) {
        ByteBuffer b;
        b.WriteShort(id);
        if (body) body(b);
        client->SendMessage(b);
    }
    void SendRaw(const std::vector<std::uint8_t>& bytes) {
        Send(Raw, [&](ByteBuffer& b) { b.WriteBytes(bytes); });
    }
    // Connects and waits for 101.
    void Connect(std::uint16_t port, const std::string& host = "127.0.0.1") {
        const std::size_t before = events.size();
        client->ConnectServer(host, port);
        ASSERT_TRUE(WaitEvents(before + 1)) << "no connect event";
        ASSERT_EQ(events[before].code, 101);
    }
    // Waits until the client has taken in `n` more bytes than `from`.
    bool WaitReceived(std::uint64_t from, std::uint64_t n) {
        return WaitUntil([&] { return client->ReceivedByteCount() >= from + n; });
    }

    SocketEventQueue queue;
    std::vector<SocketEvent> events;
    std::unique_ptr<SocketClient> client;
};

// A loopback port that refuses connections: bound (port 0, so the system picks a free one)
// but not listening. Held for the object's life, so no other process can take it meanwhile.
class RefusingPort {
public:
    RefusingPort() : m_Socket(m_Io) {
        m_Socket.open(asio::ip::tcp::v4());
        m_Socket.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    }
    std::uint16_t Port() const { return m_Socket.local_endpoint().port(); }

private:
    asio::io_context m_Io;
    asio::ip::tcp::socket m_Socket;
};

// A loopback listener in the test process that reads the client's raw bytes.
class RawPeer {
public:
    RawPeer() : m_Acceptor(m_Io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)), m_Socket(m_Io) {}
    std::uint16_t Port() const { return m_Acceptor.local_endpoint().port(); }
    void Accept() {
        m_Acceptor.accept(m_Socket);
        timeval tv{5, 0};
        setsockopt(m_Socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // Reads exactly n bytes (fewer if the peer stops sending for five seconds). The read runs
    // on a thread of its own while this thread runs its reactor: the client writes what the
    // kernel did not take at once only when its thread polls.
    std::vector<std::uint8_t> Read(std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        std::atomic<bool> done{false};
        std::size_t got = 0;
        std::thread reader([&] {
            asio::error_code ec;
            got = asio::read(m_Socket, asio::buffer(bytes), ec);
            done = true;
        });
        while (!done) platform::Reactor::ForThisThread().Poll(0.001);
        reader.join();
        bytes.resize(got);
        return bytes;
    }
    void Write(const std::vector<std::uint8_t>& bytes) { asio::write(m_Socket, asio::buffer(bytes)); }
    void Close() {
        asio::error_code ec;
        m_Socket.close(ec);
    }

private:
    asio::io_context m_Io;
    asio::ip::tcp::acceptor m_Acceptor;
    asio::ip::tcp::socket m_Socket;
};

} // namespace velmor::nettest
