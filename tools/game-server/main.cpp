// velmor-game-server: the game server the demo and the tests talk to. Prints the port it
// listens on as the first line of standard output, then serves until SIGINT or SIGTERM (or
// until its parent process ends). Protocol: docs/game-server.md.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "GameServer.h"

int main(int argc, char** argv) {
    gameserver::Options options;
    CLI::App app{"Velmor game server: length-prefixed frames over TCP on a loopback address"};
    std::uint16_t port = 0;
    std::int64_t splitDelayUs = options.splitDelay.count();
    app.add_option("port,--port", port, "port to listen on; 0 picks a free one")->capture_default_str();
    app.add_flag("--ipv6", options.ipv6, "listen on ::1 instead of 127.0.0.1");
    app.add_option("--address", options.address,
                   "listen on this address of the machine instead (a private test network, as make check-network-faults makes)");
    app.add_flag("--greet", options.greet, "send message 1000 (String \"hello\") as soon as a client connects");
    app.add_flag("--split", options.split, "send every frame one byte per write");
    app.add_option("--split-delay-us", splitDelayUs, "pause between the bytes of a split frame, in microseconds")
        ->capture_default_str();
    bool count = false;
    app.add_flag("--count", count, "when stopped, print the connections and messages counted on standard error");
    CLI11_PARSE(app, argc, argv);
    options.port = port;
    options.splitDelay = std::chrono::microseconds(splitDelayUs);

    // A server started by a test ends with it, even when the test dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    try {
        asio::io_context io;
        gameserver::GameServer server(io, options);
        asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&io](const asio::error_code&, int) { io.stop(); });
        std::printf("%u\n", unsigned(server.Port()));
        std::fflush(stdout);
        io.run();
        if (count)
            std::fprintf(stderr, "velmor-game-server: %llu connections, messages received %llu, sent %llu\n",
                         static_cast<unsigned long long>(server.Sessions()),
                         static_cast<unsigned long long>(server.Counted().received),
                         static_cast<unsigned long long>(server.Counted().sent));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor-game-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
