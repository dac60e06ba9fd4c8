#include "GameServer.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "Wire.h"

namespace gameserver {

namespace {

using asio::ip::tcp;

// One piece of output. A generator piece produces its bytes when it reaches the front of the
// queue, so a long stream never sits in memory whole.
struct Piece {
    Bytes bytes{};
    std::function<bool(Bytes&)> generate{}; // fills the next chunk; false when done
    bool pauseAfter = false;             // split mode: wait before the next piece
    // Runs after the piece's bytes are written, or at once if it has none. Generator pieces are
    // popped without looking at it.
    enum After { Nothing, Close, Reset } after = Nothing;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const Options& options, std::uint64_t number, SharedCounts& shared, LoopCounts& counts)
        : m_Socket(std::move(socket)), m_Timer(m_Socket.get_executor()), m_Options(options),
          m_Split(options.split), m_Number(number), m_Shared(shared), m_Open(shared.open), m_Counts(counts) {
        m_Open.fetch_add(1, std::memory_order_relaxed);
    }
    ~Session() { m_Open.fetch_sub(1, std::memory_order_relaxed); }

    void Start() {
        asio::error_code ignored;
        m_Socket.set_option(tcp::no_delay(true), ignored);
        if (m_Options.greet) {
            Writer w;
            w.Short(Hello);
            w.String("hello");
            SendFrame(w.out);
        }
        Read();
    }

private:
    // Reads whatever has come, up to the buffer's room, and handles every whole frame in it:
    // one read for many frames when a client sends them back to back.
    void Read() {
        if (m_In.size() - m_Filled < kReadRoom) m_In.resize(m_Filled + kReadRoom);
        m_Socket.async_read_some(asio::buffer(m_In.data() + m_Filled, m_In.size() - m_Filled),
                                 [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                     if (ec) return;
                                     self->m_Filled += n;
                                     self->CutFrames();
                                     if (!self->m_Closing) self->Read();
                                 });
    }

    void CutFrames() {
        std::size_t at = 0;
        while (!m_Closing && m_Filled - at >= 2) {
            const std::size_t length = std::size_t(m_In[at]) | (std::size_t(m_In[at + 1]) << 8);
            if (m_Filled - at - 2 < length) break;
            Handle(m_In.data() + at + 2, length);
            at += 2 + length;
        }
        if (at > 0) {
            std::memmove(m_In.data(), m_In.data() + at, m_Filled - at);
            m_Filled -= at;
        }
    }

    static constexpr std::size_t kReadRoom = 16 * 1024;

    void Handle(const std::uint8_t* payload, std::size_t size) {
        m_Body.assign(payload, payload + size);
        Reader r{m_Body.data(), m_Body.size()};
        const std::uint16_t id = r.Short();
        if (!r.ok) {
            std::fprintf(stderr, "game-server: a payload of %zu bytes has no message id\n", m_Body.size());
            return;
        }
        LoopCounts::Add(m_Counts.received, 1);
        switch (id) {
        case Echo: SendFrame(m_Body); break;
        case Login: {
            const std::string name(r.String());
            Writer w;
            w.Short(Login);
            w.Int(name.empty() ? 1 : 0);
            w.Long(9000000000000 + std::int64_t(m_Number));
            w.String(name.empty() ? "name required" : "welcome " + name);
            w.Float(1.5f);
            w.Double(-2.25);
            SendFrame(w.out);
            break;
        }
        case Push: {
            const std::int32_t count = r.Int();
            const std::uint16_t pushId = r.Short();
            if (!m_Split) {
                LoopCounts::Add(m_Counts.sent, std::uint64_t(std::max(count, 0)));
                Enqueue(PushPiece(count, pushId));
                break;
            }
            // Byte by byte, each frame is many pieces: a bound keeps the queue small.
            for (std::int32_t i = 0; i < std::min(count, kMaxSplitPushes); ++i) SendFrame(PushFrame(pushId, i));
            break;
        }
        case CloseRequest: Enqueue(Piece{.after = Piece::Close}); m_Closing = true; break;
        case ResetRequest: Enqueue(Piece{.after = Piece::Reset}); m_Closing = true; break;
        case Raw: Enqueue(Piece{.bytes = r.Blob()}); break;
        case Stream: {
            const std::int32_t count = r.Int();
            // Optional: the size of each item's whole frame (15 by default, at most 65535).
            const std::size_t frame = r.n - r.pos >= 2 ? r.Short() : 0;
            LoopCounts::Add(m_Counts.sent, std::uint64_t(std::max(count, 0)) + 1);
            Enqueue(StreamPiece(count, frame));
            break;
        }
        case Sessions: {
            Writer w;
            w.Short(Sessions);
            w.Int(m_Open.load(std::memory_order_relaxed));
            SendFrame(w.out);
            break;
        }
        case CountsRequest: {
            const Counts total = m_Shared.Total();
            Writer w;
            w.Short(CountsRequest);
            w.Long(std::int64_t(total.received));
            w.Long(std::int64_t(total.sent));
            SendFrame(w.out);
            break;
        }
        case SplitMode: m_Split = r.Byte() != 0; break;
        case ZeroFrame: Enqueue(Piece{.bytes = {0, 0}}); break;
        case DropMidFrame: {
            Writer w;
            w.Short(Echo);
            w.String("never completed");
            Bytes frame = Frame(w.out);
            frame.resize(frame.size() / 2);
            Enqueue(Piece{.bytes = std::move(frame), .after = Piece::Close});
            m_Closing = true;
            break;
        }
        default: std::fprintf(stderr, "game-server: unknown message id %u\n", unsigned(id)); break;
        }
    }

    // A push frame has 14 bytes, so the bound allows 140000 queued one-byte pieces per request.
    static constexpr std::int32_t kMaxSplitPushes = 10000;

    // Returns the payload only; SendFrame or Frame puts the length in front.
    static Bytes PushFrame(std::uint16_t pushId, std::int32_t i) {
        Writer w;
        w.Short(pushId);
        w.Int(i);
        w.String("push");
        return w.out;
    }

    // Pushes made as the socket takes them, a chunk at a time: any count costs one chunk of
    // memory, and nothing more is made once the client has gone (the session goes with it).
    static Piece PushPiece(std::int32_t count, std::uint16_t pushId) {
        // Held by shared_ptr so that copies of the std::function advance the same counter.
        auto next = std::make_shared<std::int32_t>(0);
        const std::int32_t total = std::max(count, 0);
        Piece piece;
        piece.generate = [next, total, pushId](Bytes& out) {
            if (*next >= total) return false;
            out.clear();
            constexpr std::size_t kChunk = 64 * 1024;
            // The size is tested before appending, so a chunk may pass the limit by part of a
            // frame: 4682 frames of 14 bytes make 65548.
            while (*next < total && out.size() < kChunk) {
                const Bytes f = Frame(PushFrame(pushId, (*next)++));
                out.insert(out.end(), f.begin(), f.end());
            }
            return true;
        };
        return piece;
    }

    // Frames in big chunks: count items, then the end marker. Items are stamped from one
    // template frame, so the server outpaces any client it is measured against. An item's
    // string is "hello", or as many 'x' as make the whole frame `frameBytes` long (the
    // frame's header, id, Int and string length take 10 bytes).
    static Piece StreamPiece(std::int32_t count, std::size_t frameBytes) {
        struct State {
            std::int32_t next = 0;
            std::int32_t count = 0;
            bool ended = false;
            Bytes item;
        };
        auto state = std::make_shared<State>();
        state->count = std::max(count, 0);
        Writer w;
        w.Short(StreamItem);
        w.Int(0);
        w.String(frameBytes > 10 ? std::string(frameBytes - 10, 'x') : std::string("hello"));
        state->item = Frame(w.out);
        Piece piece;
        piece.generate = [state](Bytes& out) {
            if (state->ended) return false;
            constexpr std::size_t kChunk = 64 * 1024;
            const std::size_t frame = state->item.size();
            const std::size_t n = std::min<std::size_t>(kChunk / frame, std::size_t(state->count - state->next));
            out.resize(n * frame);
            for (std::size_t k = 0; k < n; ++k) {
                std::uint8_t* f = out.data() + k * frame;
                std::memcpy(f, state->item.data(), frame);
                const std::uint32_t i = std::uint32_t(state->next++);
                f[4] = std::uint8_t(i);
                f[5] = std::uint8_t(i >> 8);
                f[6] = std::uint8_t(i >> 16);
                f[7] = std::uint8_t(i >> 24);
            }
            if (state->next == state->count) {
                Writer end;
                end.Short(StreamEnd);
                end.Int(state->count);
                const Bytes f = Frame(end.out);
                out.insert(out.end(), f.begin(), f.end());
                state->ended = true;
            }
            return true;
        };
        return piece;
    }

    void SendFrame(const Bytes& payload) {
        LoopCounts::Add(m_Counts.sent, 1);
        Bytes frame = Frame(payload);
        if (!m_Split) return Enqueue(Piece{.bytes = std::move(frame)});
        for (std::uint8_t b : frame) Enqueue(Piece{.bytes = {b}, .pauseAfter = true});
    }

    void Enqueue(Piece piece) {
        m_Out.push_back(std::move(piece));
        if (m_Out.size() == 1) WriteFront();
    }

    // Loops past pieces that have nothing to write and returns as soon as it has started one
    // write.
    void WriteFront() {
        while (!m_Out.empty()) {
            Piece& front = m_Out.front();
            if (front.generate) {
                // The generator stays at the front between chunks and is popped only once it
                // returns false.
                if (front.generate(m_Chunk)) return WriteBytes(m_Chunk, false);
                m_Out.pop_front();
                continue;
            }
            // asio reads straight from the queued piece, so it must stay in place until
            // AfterWrite; push_back on a deque does not move existing elements.
            if (!front.bytes.empty()) return WriteBytes(front.bytes, true);
            if (!Finish(front)) return;
            m_Out.pop_front();
        }
    }

    // Runs the piece's closing action; false when the connection is gone.
    bool Finish(const Piece& piece) {
        asio::error_code ignored;
        if (piece.after == Piece::Reset) m_Socket.set_option(asio::socket_base::linger(true, 0), ignored);
        if (piece.after != Piece::Nothing) {
            // A graceful close sends FIN; an abortive one (linger 0, no shutdown) sends RST.
            if (piece.after == Piece::Close) m_Socket.shutdown(tcp::socket::shutdown_send, ignored);
            m_Socket.close(ignored);
            // The piece may be an element of this queue, so it must not be read after this.
            m_Out.clear();
            m_Timer.cancel();
            return false;
        }
        return true;
    }

    // With ownPiece the bytes belong to the front piece, which AfterWrite then pops; otherwise
    // they are in m_Chunk. Either way they must stay untouched until the handler runs.
    void WriteBytes(const Bytes& bytes, bool ownPiece) {
        asio::async_write(m_Socket, asio::buffer(bytes),
                          [self = shared_from_this(), ownPiece](const asio::error_code& ec, std::size_t) {
                              if (ec) return;
                              self->AfterWrite(ownPiece);
                          });
    }

    void AfterWrite(bool ownPiece) {
        if (!ownPiece) return WriteFront(); // a generator: ask it for the next chunk
        // Moved out first, because its closing action and pause flag are still needed after the
        // pop.
        Piece piece = std::move(m_Out.front());
        m_Out.pop_front();
        if (!Finish(piece)) return;
        if (!piece.pauseAfter) return WriteFront();
        m_Timer.expires_after(m_Options.splitDelay);
        m_Timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->WriteFront();
        });
    }

    tcp::socket m_Socket;
    asio::steady_timer m_Timer;
    const Options& m_Options;
    bool m_Split;
    bool m_Closing = false;
    std::uint64_t m_Number;
    SharedCounts& m_Shared;
    std::atomic<int>& m_Open; // sessions alive, counted by the server
    LoopCounts& m_Counts;
    Bytes m_In;              // bytes read, from the first frame not yet handled
    std::size_t m_Filled = 0;
    Bytes m_Body;
    Bytes m_Chunk;
    std::deque<Piece> m_Out;
};

tcp::endpoint ListenAt(const Options& options) {
    if (!options.address.empty()) return {asio::ip::make_address(options.address), options.port};
    return {options.ipv6 ? asio::ip::address(asio::ip::address_v6::loopback())
                         : asio::ip::address(asio::ip::address_v4::loopback()),
            options.port};
}

// An acceptor that lets other loops listen on the same port when asked.
tcp::acceptor Listen(asio::io_context& io, const Options& options) {
    const tcp::endpoint at = ListenAt(options);
    tcp::acceptor acceptor(io);
    acceptor.open(at.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    if (options.sharePort) {
        const int one = 1;
        if (setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
            throw std::system_error(errno, std::generic_category(), "SO_REUSEPORT");
    }
    acceptor.bind(at);
    acceptor.listen(asio::socket_base::max_listen_connections);
    return acceptor;
}

} // namespace

GameServer::GameServer(asio::io_context& io, const Options& options, SharedCounts& shared)
    : m_Io(io), m_Options(options), m_Acceptor(Listen(io, options)), m_Shared(shared) {
    m_Shared.loops.push_back(&m_Counts);
    Accept();
}

// Asks the socket itself, since the configured port may be 0.
std::uint16_t GameServer::Port() const { return m_Acceptor.local_endpoint().port(); }

void GameServer::Accept() {
    m_Acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (!ec) {
            const std::uint64_t number = m_Shared.sessions.fetch_add(1, std::memory_order_relaxed) + 1;
            std::make_shared<Session>(std::move(socket), m_Options, number, m_Shared, m_Counts)->Start();
        }
        Accept();
    });
}

} // namespace gameserver
