#pragma once
// SocketClient: the host's one TCP connection to the game server, a registration on the I/O
// reactor of the thread that made it (platform/engine/Reactor.h): no thread of its own.
//
// Frames, both directions: uint16 little-endian payload length, then the payload (at most
// 65535 bytes). An incoming payload begins with a uint16 little-endian message id. The client
// never calls the scripts: every event goes onto the event queue it was given, with its buffer:
//   101 connection established          a new, empty write-mode buffer
//   102 connection failed or broke      a write-mode buffer holding 66 00
//   103 connection closed by the peer   a write-mode buffer holding 67 00
//   id  message received                a read-mode buffer over the payload, behind the id
// 101 is queued before the first read starts, so no message overtakes it. A connection the
// client closes itself (Close, a new ConnectServer, OnRemove) ends without an event.
//
// Received messages are queued in runs, one per turn of up to eight reads of MAX_READ bytes made
// on one readiness (docs/network.md). Receiving stops while the event queue is past its byte
// bound (SocketEventQueue.h) and goes on once the main thread has dispatched enough: nothing is
// dropped, TCP flow control slows the server meanwhile.
//
// Threads: everything runs on the thread that made the client (the application's main thread,
// a swarm worker for its bots): the reactor hands it readiness when the thread polls it, at the
// start of each frame or while the thread waits for work. A numeric address is connected at
// once; only a host name goes to the process's one resolver thread (NameResolver.h). A send
// writes straight to the socket; what the kernel does not take waits for the socket to be
// writable. The error lines of a failed connect and of a send that found the connection gone
// are logged at the start of the next frame.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/network/ByteBuffer.h"
#include "host/network/SocketEventQueue.h"

namespace velmor {

class SocketClient {
public:
    // Size of one read.
    static constexpr std::int32_t MAX_READ = 8192;
    // Largest payload the 16-bit length field can describe.
    static constexpr std::size_t MaxPayload = 0xFFFF;

    // `events` must outlive the client.
    explicit SocketClient(SocketEventQueue& events);
    // OnRemove, if it has not run.
    ~SocketClient();

    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Prepares an empty receive accumulator. Called once, when the network manager is created.
    void OnRegister();
    // Closes the connection for good; later calls do nothing.
    void OnRemove();

    // Closes any current connection (without an event), then resolves `host` (IPv4 or IPv6;
    // the family of the first address is used) and connects to it. Success queues 101. Any
    // failure (no address, resolution error, refused, unreachable, timed out) logs the error
    // and queues 102.
    void ConnectServer(const std::string& host, std::int32_t port);

    // ConnectServer(AppConst.SocketAddress, AppConst.SocketPort), read at the time of the call.
    void SendConnect();

    // Frames and sends the buffer's bytes, then closes the buffer (even when nothing was sent).
    // A write-mode buffer is required: ToBytes of a read-mode one throws NullObjectError.
    void SendMessage(ByteBuffer& buffer);

    // Drops the current connection, if any, without an event.
    void Close();

    // The main thread's view: a connection is established and not closed since.
    bool IsConnected() const;
    // A connection attempt is under way (resolving or connecting) and not superseded.
    bool IsConnecting() const;
    // A connection is open or being attempted: something may still arrive.
    bool IsOpen() const { return IsConnected() || IsConnecting(); }
    // Bytes received over every connection so far. A byte is counted once every event it caused
    // is on the queue (a progress counter for tests and tools).
    // Messages cut from the stream over every connection so far.
    std::uint64_t ReceivedMessageCount() const;
    std::uint64_t ReceivedByteCount() const { return m_ReceivedBytes.load(std::memory_order_acquire); }

    // Bytes handed to SendMessage and not yet written to the connection. Past the bound
    // (default 8 MiB) SendMessage sends nothing and logs an error line instead of growing.
    std::size_t SendingByteCount() const { return m_SendingBytes.load(std::memory_order_acquire); }
    void SetSendBound(std::size_t bytes) { m_SendBound = bytes; }
    static constexpr std::size_t DefaultSendBound = 8u << 20;

private:
    struct Io;

    // Frames `message` and queues it on the connection's write queue. A payload longer than
    // 65535 bytes is refused with an error line; while not connected the message is dropped
    // with the error line "client.connected----->>false".
    void WriteMessage(ByteArray message);

    SocketEventQueue& m_Events;
    // Bumped by every ConnectServer and Close (main thread): handlers of an older connection
    // see that they are stale and do nothing.
    std::atomic<std::uint64_t> m_Generation{0};
    // The generation whose connection is established, 0 when none.
    std::atomic<std::uint64_t> m_ConnectedGeneration{0};
    // The generation whose connection attempt is under way, 0 when none.
    std::atomic<std::uint64_t> m_ConnectingGeneration{0};
    std::atomic<std::uint64_t> m_ReceivedBytes{0};
    std::atomic<std::size_t> m_SendingBytes{0};
    std::size_t m_SendBound = DefaultSendBound;
    bool m_Removed = false;
    std::unique_ptr<Io> m_Io;
};

} // namespace velmor
