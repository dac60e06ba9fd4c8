#pragma once
// A small game server for the demo, the tests and the benchmarks: accepts TCP connections on a
// loopback address, cuts the client's frames, answers the message ids of Wire.h and misbehaves
// on request. One GameServer is one event loop: everything it does runs on the io_context given
// to it. Several loops serve one port side by side (SO_REUSEPORT: the kernel spreads the
// connections), sharing only the connection numbers and the count of open connections.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <asio.hpp>

namespace gameserver {

struct Options {
    bool ipv6 = false;                                     // listen on ::1 instead of 127.0.0.1
    std::string address;                                   // when set, listen here instead (a private test network)
    std::uint16_t port = 0;                                // 0: an ephemeral port
    bool greet = false;                                    // send Hello at once on accept
    bool split = false;                                    // every connection starts in split mode
    std::chrono::microseconds splitDelay{500};             // pause between the bytes of a split frame
    bool sharePort = false;                                // another loop listens on the same port
};

// What the loops of one server share.
struct SharedCounts {
    std::atomic<std::uint64_t> sessions{0}; // accepted so far: numbers the connections
    std::atomic<int> open{0};               // alive now
};

// Messages the server has taken in and sent out, over all connections.
struct Counts {
    std::uint64_t received = 0; // whole frames with a message id
    std::uint64_t sent = 0;     // frames of replies, pushes, streams and greetings
};

class GameServer {
public:
    GameServer(asio::io_context& io, const Options& options, SharedCounts& shared);
    // The port actually listened on.
    std::uint16_t Port() const;
    // This loop's counts (read once its loop has stopped).
    const Counts& Counted() const { return m_Counts; }

private:
    void Accept();

    asio::io_context& m_Io;
    Options m_Options;
    asio::ip::tcp::acceptor m_Acceptor;
    SharedCounts& m_Shared;
    Counts m_Counts;
};

} // namespace gameserver
