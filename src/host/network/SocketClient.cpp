#include "host/network/SocketClient.h"

#include "host/core/AppContext.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <fmt/format.h>

#include "host/network/FrameCutter.h"
#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/Protocal.h"
#include "host/core/Util.h"
#include "platform/engine/Engine.h"

namespace velmor {

namespace {

using asio::ip::tcp;

// Why a connection ended.
enum class DisType { Exception = 0, Disconnect = 1 };

const char* DisTypeName(DisType dis) { return dis == DisType::Exception ? "Exception" : "Disconnect"; }

// One connection attempt and, once established, the connection. Handlers hold it alive.
struct Connection {
    Connection(asio::io_context& io, std::uint64_t gen) : socket(io), resolver(io), generation(gen) {}
    tcp::socket socket;
    tcp::resolver resolver;
    const std::uint64_t generation;
    std::deque<ByteArray> writes;                                // frames to send, front in flight
};

// The engine of the application that makes the client, none outside one.
platform::Engine* CurrentEngine() {
    AppContext* app = AppContext::CurrentOrNull();
    return app ? &app->GetEngine() : nullptr;
}

std::shared_ptr<ByteBuffer> CodeBuffer(std::int32_t code) {
    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteShort(static_cast<std::uint16_t>(code));
    return buffer;
}

} // namespace

// Everything that runs on the I/O thread. Its members other than the atomics it reads are
// touched only there.
struct SocketClient::Io {
    Io(SocketEventQueue& queue, std::atomic<std::uint64_t>& generations, std::atomic<std::uint64_t>& connections,
       std::atomic<std::uint64_t>& attempts, std::atomic<std::uint64_t>& receivedBytes,
       std::atomic<std::size_t>& sendingBytes)
        : events(queue), generation(generations), connected(connections), connecting(attempts), received(receivedBytes),
          sending(sendingBytes), engine(CurrentEngine()), app(AppContext::CurrentOrNull()),
          work(asio::make_work_guard(context)) {}

    // Runs `handler` on the I/O thread, which starts with the first such call: a run that
    // never connects never starts it.
    template <class F>
    void Post(F&& handler) {
        asio::post(context, std::forward<F>(handler));
        std::call_once(started, [this] {
            thread = std::thread([this] {
                AppContext::Scope scope(app); // its error lines reach this application's log
                context.run();
            });
        });
    }
    // Runs `handler` on the I/O thread if it has started; before that there is no connection
    // or read for it to act on.
    template <class F>
    void PostIfStarted(F&& handler) {
        if (thread.joinable()) asio::post(context, std::forward<F>(handler));
    }

    // Stops the thread: work posted before this call still runs, nothing after it.
    void Stop() {
        asio::post(context, [this] { context.stop(); });
        work.reset();
        if (thread.joinable()) thread.join();
        current.reset();
    }

    bool Stale(const Connection& conn) const { return conn.generation != generation.load(std::memory_order_acquire); }

    void CloseCurrent() {
        if (!current) return;
        std::uint64_t mine = current->generation;
        connected.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
        asio::error_code ignored;
        current->resolver.cancel();
        current->socket.close(ignored);
        current.reset();
    }

    void Connect(std::uint64_t gen, const std::string& host, std::int32_t port) {
        if (gen != generation.load(std::memory_order_acquire)) return; // superseded before it began
        CloseCurrent();
        auto conn = std::make_shared<Connection>(context, gen);
        current = conn;
        if (port < 0 || port > 0xFFFF) {
            FailConnect(fmt::format("port {} is out of range", port));
            return;
        }
        conn->resolver.async_resolve(host, std::to_string(port),
                                     [this, conn](const asio::error_code& ec, tcp::resolver::results_type results) {
                                         OnResolved(conn, ec, results);
                                     });
    }

    void OnResolved(const std::shared_ptr<Connection>& conn, const asio::error_code& ec,
                    const tcp::resolver::results_type& results) {
        if (Stale(*conn)) return;
        if (ec) return FailConnect(ec.message());
        if (results.empty()) return FailConnect("host invalid");
        // Connect in the family of the first address, trying its addresses in order.
        const tcp family = results.begin()->endpoint().protocol();
        std::vector<tcp::endpoint> endpoints;
        for (const auto& entry : results)
            if (entry.endpoint().protocol() == family) endpoints.push_back(entry.endpoint());
        asio::async_connect(conn->socket, endpoints,
                            [this, conn](const asio::error_code& connectError, const tcp::endpoint&) {
                                OnConnect(conn, connectError);
                            });
    }

    // An error line of what is the main thread's work in the socket's contract (resolving and
    // starting a connect, a send): the log writer keeps the main thread's entries only, so the
    // line is handed to the main thread, which logs it at the start of its next frame.
    void LogOnMainThread(std::string line) {
        if (!engine) return Util::LogError(line);
        engine->PostInput([line = std::move(line)] { Util::LogError(line); });
    }

    // A connection attempt that did not come about: the scripts hear 102 instead of waiting.
    void FailConnect(const std::string& message) {
        if (current) EndAttempt(current->generation);
        CloseCurrent();
        LogOnMainThread(message);
        events.Add(Protocal::Exception, CodeBuffer(Protocal::Exception));
    }

    void OnConnect(const std::shared_ptr<Connection>& conn, const asio::error_code& ec) {
        if (Stale(*conn)) return;
        if (ec) return FailConnect(ec.message());
        EndAttempt(conn->generation);
        asio::error_code ignored;
        conn->socket.set_option(tcp::no_delay(true), ignored);
        conn->socket.non_blocking(true, ignored); // a turn reads until the socket has nothing more
        memStream.Clear(); // a partial frame of an earlier connection must not prefix this one's bytes
        readPaused = false;
        connected.store(conn->generation, std::memory_order_release);
        events.Add(Protocal::Connect, std::make_shared<ByteBuffer>());
        StartRead(conn);
    }

    void EndAttempt(std::uint64_t gen) { connecting.compare_exchange_strong(gen, 0, std::memory_order_acq_rel); }

    // Reads come in turns: woken once the socket is readable, the thread reads (8192 bytes at a
    // time, straight into the accumulator) until the socket has nothing more, the turn's reads
    // are done or the queue's bound is reached, and queues the messages of the whole turn as one
    // run: one wake-up, one lock and one block for up to kReadsPerTurn reads.
    static constexpr int kReadsPerTurn = 8;
    static constexpr std::size_t kTurnBytes = kReadsPerTurn * SocketClient::MAX_READ;

    // Waits until the socket is readable. Called only once a read found nothing to read, so
    // no readiness is missed.
    void StartRead(const std::shared_ptr<Connection>& conn) {
        conn->socket.async_wait(tcp::socket::wait_read, [this, conn](const asio::error_code& ec) {
            if (Stale(*conn)) return;
            if (ec) return OnDisconnected(DisType::Exception, ec.message());
            ReadTurn(conn);
        });
    }

    void ReadTurn(const std::shared_ptr<Connection>& conn) {
        for (int reads = 0; reads < kReadsPerTurn; ++reads) {
            const std::span<std::uint8_t> space = memStream.Space(SocketClient::MAX_READ, kTurnBytes);
            asio::error_code ec;
            const std::size_t n = conn->socket.read_some(asio::buffer(space.data(), space.size()), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                memStream.Commit(0);
                if (QueueRun()) StartRead(conn);
                else readPaused = true;
                return;
            }
            if (!OnRead(ec, n)) return;
            // The bytes of the turn count against the bound as if queued already.
            if (!events.HasRoomFor(memStream.CutBytes())) break;
        }
        // A full turn, or the bound reached: hand the run over, then go on after whatever else
        // waits for this thread (writes, a close), unless the queue is full.
        if (!QueueRun()) {
            readPaused = true;
            return;
        }
        asio::post(context, [this, conn] {
            if (!Stale(*conn) && !readPaused) ReadTurn(conn);
        });
    }

    // One read's result: cuts the frames it completes. False when the connection ended (its
    // event is queued behind the messages read before).
    bool OnRead(const asio::error_code& ec, std::size_t n) {
        if (ec || n == 0) memStream.Commit(0);
        if (ec == asio::error::eof || (!ec && n == 0)) return EndTurn(DisType::Disconnect, "bytesRead < 1");
        if (ec) return EndTurn(DisType::Exception, ec.message());
        turnBytes += n;
        // A payload too short to hold a message id fails the connection; the frames before it
        // still go out first.
        const std::size_t shortPayload = memStream.Commit(n, 2);
        if (shortPayload != FrameCutter::NoShortFrame)
            return EndTurn(DisType::Exception,
                           fmt::format("ByteBuffer.ReadShort: end of data (needs 2 bytes, {} left)", shortPayload));
        return true;
    }

    // The connection ended during a turn: the messages read so far, then the event.
    bool EndTurn(DisType dis, const std::string& msg) {
        (void)events.AddRun(TakeRun());
        OnDisconnected(dis, msg);
        CountTurn();
        return false;
    }

    // The main thread has brought the queue down to half its bound. The socket may have become
    // readable meanwhile without a wake-up, so the turn starts with a read.
    void Resume() {
        if (!readPaused) return;
        readPaused = false;
        if (current && connected.load(std::memory_order_acquire) == current->generation) ReadTurn(current);
    }

    // The frames cut in this turn, as a run for the queue (none when no frame is whole yet).
    std::shared_ptr<MessageRun> TakeRun() {
        MessageRun frames = memStream.Take(kTurnBytes);
        if (frames.count == 0) return nullptr;
        turnMessages += frames.count;
        // A turn that ended early gives back the room it did not use: the bound counts bytes.
        if (frames.bytes.capacity() > 2 * frames.bytes.size()) frames.bytes.shrink_to_fit();
        return std::make_shared<MessageRun>(std::move(frames));
    }

    // Queues the turn's run (if any) and counts the turn as received. Returns false when the
    // queue is at or past its bound.
    bool QueueRun() {
        const bool more = events.AddRun(TakeRun());
        CountTurn();
        return more;
    }

    // Counted once every event the turn's bytes caused is queued, so a reader of the counts sees them.
    void CountTurn() {
        messagesIn.fetch_add(turnMessages, std::memory_order_relaxed);
        received.fetch_add(turnBytes, std::memory_order_release);
        turnMessages = turnBytes = 0;
    }

    void OnDisconnected(DisType dis, const std::string& msg) {
        CloseCurrent();
        const std::int32_t code = dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect;
        events.Add(code, CodeBuffer(code));
        // On the main thread, so the line reaches the log files as the connect errors do.
        LogOnMainThread("Connection was closed by the server:>" + msg + " Distype:>" + DisTypeName(dis));
    }

    void QueueWrite(std::uint64_t gen, ByteArray frame) {
        if (!current || current->generation != gen || connected.load(std::memory_order_acquire) != gen) {
            sending.fetch_sub(frame.size(), std::memory_order_acq_rel);
            LogOnMainThread("client.connected----->>false");
            return;
        }
        current->writes.push_back(std::move(frame));
        if (current->writes.size() == 1) StartWrite(current);
    }

    void StartWrite(const std::shared_ptr<Connection>& conn) {
        asio::async_write(conn->socket, asio::buffer(conn->writes.front()),
                          [this, conn](const asio::error_code& ec, std::size_t) { OnWrite(conn, ec); });
    }

    void OnWrite(const std::shared_ptr<Connection>& conn, const asio::error_code& ec) {
        if (ec) {
            // The stream may hold part of a frame now: what is still queued cannot follow it.
            DropWrites(*conn);
            if (!Stale(*conn)) Util::LogError("OnWrite--->>>" + ec.message());
            return;
        }
        sending.fetch_sub(conn->writes.front().size(), std::memory_order_acq_rel);
        conn->writes.pop_front();
        if (!conn->writes.empty()) StartWrite(conn);
    }

    void DropWrites(Connection& conn) {
        for (const auto& w : conn.writes) sending.fetch_sub(w.size(), std::memory_order_acq_rel);
        conn.writes.clear();
    }

    SocketEventQueue& events;
    std::atomic<std::uint64_t>& generation;
    std::atomic<std::uint64_t>& connected;
    std::atomic<std::uint64_t>& connecting;
    std::atomic<std::uint64_t>& received;
    std::atomic<std::size_t>& sending;
    std::atomic<std::uint64_t> messagesIn{0};
    // The engine of the thread that made the client (it outlives the client); none without one.
    platform::Engine* const engine;
    AppContext* const app; // the application of the I/O thread

    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::shared_ptr<Connection> current;
    FrameCutter memStream;               // receive accumulator
    std::uint64_t turnBytes = 0;         // bytes read in this turn, not yet counted as received
    std::uint64_t turnMessages = 0;      // messages queued in this turn, not yet counted
    bool readPaused = false;             // the queue is full: no read outstanding
    std::once_flag started;
    std::thread thread; // started by the first Post
};

SocketClient::SocketClient(SocketEventQueue& events)
    : m_Events(events),
      m_Io(std::make_unique<Io>(events, m_Generation, m_ConnectedGeneration, m_ConnectingGeneration,
                                                m_ReceivedBytes, m_SendingBytes)) {
    m_Events.SetResume([io = m_Io.get()] { io->PostIfStarted([io] { io->Resume(); }); });
}

SocketClient::~SocketClient() { OnRemove(); }

void SocketClient::OnRegister() {
    if (m_Removed) return;
    m_Io->PostIfStarted([io = m_Io.get()] { io->memStream.Clear(); }); // else nothing was read yet
}

void SocketClient::OnRemove() {
    if (m_Removed) return;
    m_Removed = true;
    m_Events.SetResume({});
    Close();
    m_Io->Stop();
}

void SocketClient::ConnectServer(const std::string& host, std::int32_t port) {
    if (m_Removed) return;
    const std::uint64_t gen = m_Generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_ConnectingGeneration.store(gen, std::memory_order_release);
    m_Io->Post([io = m_Io.get(), gen, host, port] { io->Connect(gen, host, port); });
}

void SocketClient::SendConnect() { ConnectServer(AppConst::SocketAddress(), AppConst::SocketPort()); }

void SocketClient::Close() {
    if (!m_Io) return;
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
    m_Io->PostIfStarted([io = m_Io.get()] { io->CloseCurrent(); });
}

std::uint64_t SocketClient::ReceivedMessageCount() const { return m_Io->messagesIn.load(std::memory_order_relaxed); }

bool SocketClient::IsConnecting() const {
    const std::uint64_t connecting = m_ConnectingGeneration.load(std::memory_order_acquire);
    return connecting != 0 && connecting == m_Generation.load(std::memory_order_acquire);
}

bool SocketClient::IsConnected() const {
    const std::uint64_t connected = m_ConnectedGeneration.load(std::memory_order_acquire);
    return connected != 0 && connected == m_Generation.load(std::memory_order_acquire);
}

void SocketClient::SendMessage(ByteBuffer& buffer) {
    ByteArray bytes = buffer.ToBytes();
    WriteMessage(std::move(bytes));
    buffer.Close();
}

void SocketClient::WriteMessage(ByteArray message) {
    if (message.size() > MaxPayload) {
        Util::LogError(fmt::format("WriteMessage: a payload of {} bytes does not fit a frame (at most {}); "
                                       "nothing was sent",
                                       message.size(), MaxPayload));
        return;
    }
    const std::uint64_t gen = m_ConnectedGeneration.load(std::memory_order_acquire);
    if (m_Removed || gen == 0 || gen != m_Generation.load(std::memory_order_acquire)) {
        Util::LogError("client.connected----->>false");
        return;
    }
    const std::size_t frameSize = FrameCutter::LengthFieldSize + message.size();
    const std::size_t waiting = m_SendingBytes.load(std::memory_order_acquire);
    if (waiting + frameSize > m_SendBound) {
        Util::LogError(fmt::format("SendMessage: {} bytes are still waiting to be sent (at most {}); "
                                   "the message of {} bytes was not sent",
                                   waiting, m_SendBound, message.size()));
        return;
    }
    m_SendingBytes.fetch_add(frameSize, std::memory_order_acq_rel);
    ByteArray frame(frameSize);
    frame[0] = static_cast<std::uint8_t>(message.size());
    frame[1] = static_cast<std::uint8_t>(message.size() >> 8);
    std::copy(message.begin(), message.end(), frame.begin() + FrameCutter::LengthFieldSize);
    m_Io->Post([io = m_Io.get(), gen, frame = std::move(frame)]() mutable { io->QueueWrite(gen, std::move(frame)); });
}

} // namespace velmor
