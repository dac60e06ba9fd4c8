#include "host/network/SocketClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/Protocal.h"
#include "host/core/Util.h"
#include "host/network/FrameCutter.h"
#include "host/network/NameResolver.h"
#include "platform/engine/Descriptors.h"
#include "platform/engine/Engine.h"

namespace velmor {

namespace {

// Why a connection ended.
enum class DisType { Exception = 0, Disconnect = 1 };

const char* DisTypeName(DisType dis) { return dis == DisType::Exception ? "Exception" : "Disconnect"; }

std::shared_ptr<ByteBuffer> CodeBuffer(std::int32_t code) {
    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteShort(static_cast<std::uint16_t>(code));
    return buffer;
}

socklen_t AddressLength(const sockaddr_storage& a) {
    return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// The error text of a failed system call; out of descriptors it names the limit, so that the
// one bot of a swarm that hit it says why.
std::string SystemError(int error) {
    return platform::OutOfDescriptors(error) ? platform::NoDescriptorLeft() : std::strerror(error);
}

} // namespace

// The connection's state. Every member is touched on the client's thread only.
struct SocketClient::Io {
    Io(SocketClient& owner, SocketEventQueue& queue)
        : client(owner), events(queue), app(AppContext::CurrentOrNull()), engine(app ? &app->GetEngine() : nullptr),
          reactor(engine ? engine->IoReactor() : platform::Reactor::ForThisThread()) {}
    ~Io() { CloseCurrent(); }

    SocketClient& client;
    SocketEventQueue& events;
    AppContext* const app;           // the application the client belongs to, none outside one
    platform::Engine* const engine;  // its engine: told of events that arrive between frames
    platform::Reactor& reactor;

    int fd = -1;
    std::uint64_t generation = 0;    // of the connection on `fd`
    bool connecting = false;         // `fd` waits for its connect to end
    std::vector<sockaddr_storage> addresses; // what the connect may still try, in order
    std::size_t nextAddress = 0;
    std::optional<platform::Reactor::Watch> watch;

    FrameCutter memStream;           // receive accumulator
    std::uint64_t turnBytes = 0;     // bytes read in this turn, not yet counted as received
    std::uint64_t turnMessages = 0;  // messages queued in this turn, not yet counted
    bool moreToRead = false;         // a turn ended before the socket had nothing more: posted on
    std::uint64_t messagesIn = 0;
    std::uint32_t runStamp = 0;      // numbers the runs (TakeRun)
    // Blocks of whole turns, back from their runs (the runs may outlive the client).
    std::shared_ptr<SpareFrameBlocks> spares = std::make_shared<SpareFrameBlocks>();

    ByteArray out;                   // bytes the kernel did not take yet, from outOffset
    std::size_t outOffset = 0;

    bool Stale(std::uint64_t gen) const { return gen != client.m_Generation.load(std::memory_order_acquire); }

    void CloseCurrent() {
        if (fd < 0) return;
        std::uint64_t mine = generation;
        client.m_ConnectedGeneration.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
        watch.reset();
        ::close(fd);
        fd = -1;
        connecting = false;
        moreToRead = false;
        DropWrites();
    }

    // The error line of what is the main thread's work in the socket's contract (resolving and
    // starting a connect, a send): logged at the start of the next frame.
    // A resource the process has run out of (descriptors) is an exception entry instead: it
    // fails the run (one bot of a swarm) with that line as its reason.
    void LogOnMainThread(std::string line, bool outOfResources = false) {
        if (!engine) return Util::LogError(line);
        if (outOfResources)
            return engine->PostInput([log = &engine->Log(), line = std::move(line)] { log->Exception(line, ""); });
        engine->PostInput([line = std::move(line)] { Util::LogError(line); });
    }

    void Connect(std::uint64_t gen, const std::string& host, std::int32_t port) {
        CloseCurrent();
        generation = gen;
        if (port < 0 || port > 0xFFFF) return FailConnect(fmt::format("port {} is out of range", port));
        sockaddr_storage numeric;
        if (NameResolver::ParseNumeric(host, port, numeric)) return TryAddresses({numeric});
        NameResolver::Resolve(host, port, reactor, [this, gen, alive = std::weak_ptr<Io*>(self)](ResolvedAddresses r) {
            if (alive.expired() || Stale(gen)) return;
            if (r.addresses.empty()) return FailConnect(r.error);
            // Connect in the family of the first address, trying its addresses in order.
            std::vector<sockaddr_storage> family;
            for (const auto& a : r.addresses)
                if (a.ss_family == r.addresses.front().ss_family) family.push_back(a);
            TryAddresses(std::move(family));
        });
    }

    void TryAddresses(std::vector<sockaddr_storage> list) {
        addresses = std::move(list);
        nextAddress = 0;
        TryNext(0);
    }

    // Starts a connect to the next address; `lastError` is what the previous one failed with.
    void TryNext(int lastError) {
        CloseSocketOnly();
        if (nextAddress >= addresses.size()) return FailConnect(SystemError(lastError ? lastError : ECONNREFUSED));
        const sockaddr_storage& to = addresses[nextAddress++];
        fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            const int error = errno;
            return FailConnect(SystemError(error), platform::OutOfDescriptors(error));
        }
        connecting = true;
        try {
            watch.emplace(reactor, fd, EPOLLIN | EPOLLOUT | EPOLLRDHUP, [this](std::uint32_t ready) { OnReady(ready); });
        } catch (const std::system_error& e) {
            return FailConnect(SystemError(e.code().value()));
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), AddressLength(to)) == 0) return OnConnected();
        if (errno != EINPROGRESS) return TryNext(errno);
        // The socket becomes writable when the connect has ended, either way.
    }

    void CloseSocketOnly() {
        if (fd < 0) return;
        watch.reset();
        ::close(fd);
        fd = -1;
        connecting = false;
    }

    // A connection attempt that did not come about: the scripts hear 102 instead of waiting.
    void FailConnect(const std::string& message, bool outOfResources = false) {
        EndAttempt();
        CloseCurrent();
        LogOnMainThread(message, outOfResources);
        Queued([&] { events.Add(Protocal::Exception, CodeBuffer(Protocal::Exception)); });
    }

    void EndAttempt() {
        std::uint64_t mine = generation;
        client.m_ConnectingGeneration.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
    }

    // Runs `add` (which queues events) and tells the engine that the next frame has work.
    template <class Add>
    void Queued(Add&& add) {
        add();
        if (engine) engine->NoteWork();
    }

    void OnReady(std::uint32_t ready) {
        // Error lines reach this application's log, whichever application the thread steps.
        AppContext::Scope scope(app);
        if (connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error == 0 && !(ready & (EPOLLOUT | EPOLLERR | EPOLLHUP))) return; // not ended yet
            if (error != 0) return TryNext(error);
            return OnConnected();
        }
        if (ready & EPOLLOUT) Flush();
        if (fd >= 0 && (ready & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) ReadTurn();
    }

    void OnConnected() {
        connecting = false;
        EndAttempt();
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        memStream.Clear(); // a partial frame of an earlier connection must not prefix this one's bytes
        client.m_ConnectedGeneration.store(generation, std::memory_order_release);
        Queued([&] { events.Add(Protocal::Connect, std::make_shared<ByteBuffer>()); });
        ReadTurn(); // bytes the server sent at once came with the same readiness
    }

    // Reads come in turns: the client reads (MAX_READ bytes at a time, straight into the
    // accumulator) until the socket has nothing more, the turn's reads are done or the queue's
    // bound is reached, and queues the messages of the whole turn as one run: one lock and one
    // block for up to kReadsPerTurn reads.
    static constexpr int kReadsPerTurn = 8;
    // A turn's block has room for its reads and the run's stamp (TakeRun).
    static constexpr std::size_t kTurnBytes = kReadsPerTurn * SocketClient::MAX_READ + sizeof(std::uint32_t);

    void ReadTurn() {
        moreToRead = false;
        if (fd < 0 || connecting) return;
        for (int reads = 0; reads < kReadsPerTurn; ++reads) {
            const std::span<std::uint8_t> space = memStream.Space(SocketClient::MAX_READ, kTurnBytes);
            const ssize_t n = ::recv(fd, space.data(), space.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                memStream.Commit(0);
                QueueRun(); // the socket has nothing more: the next readiness goes on
                return;
            }
            if (n < 0 && errno == EINTR) {
                memStream.Commit(0);
                --reads;
                continue;
            }
            if (!OnRead(n < 0 ? errno : 0, n < 0 ? 0 : static_cast<std::size_t>(n))) return;
            // The bytes of the turn count against the bound as if queued already.
            if (!events.HasRoomFor(memStream.CutBytes())) break;
        }
        // A full turn, or the bound reached: hand the run over and go on at the reactor's next
        // poll, after whatever else waits for this thread, unless the queue is full (then the
        // queue's resume does).
        if (QueueRun()) ContinueLater();
    }

    // The socket may hold more without a new readiness: the next poll reads on.
    void ContinueLater() {
        if (moreToRead || fd < 0 || connecting) return;
        moreToRead = true;
        reactor.Post([this, gen = generation, alive = std::weak_ptr<Io*>(self)] {
            if (alive.expired() || !moreToRead || Stale(gen)) return;
            AppContext::Scope scope(app);
            ReadTurn();
        });
    }

    // One read's result: cuts the frames it completes. False when the connection ended (its
    // event is queued behind the messages read before).
    bool OnRead(int error, std::size_t n) {
        if (error || n == 0) memStream.Commit(0);
        if (!error && n == 0) return EndTurn(DisType::Disconnect, "bytesRead < 1");
        if (error) return EndTurn(DisType::Exception, std::strerror(error));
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

    // The main thread has brought the queue down to half its bound: reading goes on.
    void Resume() { ContinueLater(); }

    // The frames cut in this turn, as a run for the queue (none when no frame is whole yet).
    // Four bytes of a run number follow the frames: the scripts get a run as one Lua string,
    // and LuaJIT hashes a long string from a few of its bytes only, so runs of same-sized
    // messages would all share one chain of its string table, and past a few dozen each would
    // pay a hash of its whole length. The number sets every run's hash apart.
    std::shared_ptr<MessageRun> TakeRun() {
        if (memStream.Frames() == 0) return nullptr;
        MessageRun frames = memStream.Take(kTurnBytes, spares->Take());
        turnMessages += frames.count;
        const std::uint32_t stamp = ++runStamp;
        const auto* b = reinterpret_cast<const std::uint8_t*>(&stamp);
        frames.bytes.insert(frames.bytes.end(), b, b + sizeof stamp);
        // A turn that ended early gives back the room it did not use: its frames move to a
        // block of their size. The large block waits for the next turn while turns are large;
        // a trickle (a turn under one read) frees it, so a client that only gets replies
        // holds no block between turns.
        if (frames.bytes.capacity() > 2 * frames.bytes.size()) {
            FrameBytes fitted(frames.bytes.begin(), frames.bytes.end());
            if (frames.bytes.size() >= SocketClient::MAX_READ) spares->Give(std::move(frames.bytes));
            else spares->Drop();
            frames.bytes = std::move(fitted);
            return std::make_shared<MessageRun>(std::move(frames));
        }
        // A whole turn's block goes back to the spares once its run has been dispatched.
        return std::shared_ptr<MessageRun>(new MessageRun(std::move(frames)),
                                           [spares = std::weak_ptr<SpareFrameBlocks>(spares)](MessageRun* run) {
                                               if (auto keep = spares.lock()) keep->Give(std::move(run->bytes));
                                               delete run;
                                           });
    }

    // Queues the turn's run (if any) and counts the turn as received. Returns false when the
    // queue is at or past its bound.
    bool QueueRun() {
        std::shared_ptr<MessageRun> run = TakeRun();
        const bool any = run != nullptr;
        const bool more = events.AddRun(std::move(run));
        CountTurn();
        if (any && engine) engine->NoteWork();
        return more;
    }

    void CountTurn() {
        messagesIn += turnMessages;
        client.m_ReceivedBytes.fetch_add(turnBytes, std::memory_order_release);
        turnMessages = turnBytes = 0;
    }

    void OnDisconnected(DisType dis, const std::string& msg) {
        CloseCurrent();
        const std::int32_t code = dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect;
        Queued([&] { events.Add(code, CodeBuffer(code)); });
        Util::LogError("Connection was closed by the server:>" + msg + " Distype:>" + DisTypeName(dis));
    }

    // Sends a frame: straight to the socket when nothing waits before it, the rest kept.
    void Write(const std::uint8_t header[2], const ByteArray& payload) {
        const std::size_t size = 2 + payload.size();
        if (out.size() == outOffset) {
            iovec parts[2] = {{const_cast<std::uint8_t*>(header), 2},
                              {const_cast<std::uint8_t*>(payload.data()), payload.size()}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = payload.empty() ? 1 : 2;
            const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteFailed(errno, size);
            const std::size_t sent = n < 0 ? 0 : static_cast<std::size_t>(n);
            client.m_SendingBytes.fetch_sub(sent, std::memory_order_acq_rel);
            if (sent == size) return;
            out.clear();
            outOffset = 0;
            if (sent < 2) out.insert(out.end(), header + sent, header + 2);
            const std::size_t body = sent > 2 ? sent - 2 : 0;
            out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(body), payload.end());
            return;
        }
        out.insert(out.end(), header, header + 2);
        out.insert(out.end(), payload.begin(), payload.end());
    }

    // The socket is writable again: what waits goes out.
    void Flush() {
        while (outOffset < out.size()) {
            const ssize_t n = ::send(fd, out.data() + outOffset, out.size() - outOffset, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (errno == EINTR) continue;
                return WriteFailed(errno, 0);
            }
            outOffset += static_cast<std::size_t>(n);
            client.m_SendingBytes.fetch_sub(static_cast<std::size_t>(n), std::memory_order_acq_rel);
        }
        out.clear();
        outOffset = 0;
    }

    // The stream may hold part of a frame now: what is still queued cannot follow it. The read
    // side hears of the broken connection and queues its event.
    void WriteFailed(int error, std::size_t unsent) {
        client.m_SendingBytes.fetch_sub(unsent, std::memory_order_acq_rel);
        DropWrites();
        Util::LogError("OnWrite--->>>" + std::string(std::strerror(error)));
    }

    void DropWrites() {
        client.m_SendingBytes.fetch_sub(out.size() - outOffset, std::memory_order_acq_rel);
        out.clear();
        outOffset = 0;
    }

    // Lives as long as the Io: answers posted back after it has gone find it expired.
    std::shared_ptr<Io*> self = std::make_shared<Io*>(this);
};

SocketClient::SocketClient(SocketEventQueue& events) : m_Events(events), m_Io(std::make_unique<Io>(*this, events)) {
    m_Events.SetResume([io = m_Io.get()] { io->Resume(); });
}

SocketClient::~SocketClient() { OnRemove(); }

void SocketClient::OnRegister() {
    if (!m_Removed) m_Io->memStream.Clear();
}

void SocketClient::OnRemove() {
    if (m_Removed) return;
    m_Removed = true;
    m_Events.SetResume({});
    Close();
}

void SocketClient::ConnectServer(const std::string& host, std::int32_t port) {
    if (m_Removed) return;
    const std::uint64_t gen = m_Generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_ConnectingGeneration.store(gen, std::memory_order_release);
    m_Io->Connect(gen, host, port);
}

void SocketClient::SendConnect() { ConnectServer(AppConst::SocketAddress(), AppConst::SocketPort()); }

void SocketClient::Close() {
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
    m_Io->CloseCurrent();
}

std::uint64_t SocketClient::ReceivedMessageCount() const { return m_Io->messagesIn; }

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
    if (m_Removed || !IsConnected() || m_Io->fd < 0) {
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
    const std::uint8_t header[2] = {static_cast<std::uint8_t>(message.size()), static_cast<std::uint8_t>(message.size() >> 8)};
    m_Io->Write(header, message);
}

} // namespace velmor
