// velmor-game-server: the game server the demo, the tests and the benchmarks talk to. Prints
// the port it listens on as the first line of standard output, then serves until SIGINT or
// SIGTERM (or until its parent process ends), on one event loop per --threads. Protocol:
// docs/game-server.md.
#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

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
    int threads = 1;
    app.add_option("--threads", threads, "event loops, each on its own thread, sharing the port; 0: one per processor")
        ->capture_default_str()
        ->check(CLI::Range(0, 1024));
    bool count = false;
    app.add_flag("--count", count, "when stopped, print the connections and messages counted on standard error");
    CLI11_PARSE(app, argc, argv);
    options.port = port;
    options.splitDelay = std::chrono::microseconds(splitDelayUs);

    // A server started by a test ends with it, even when the test dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    if (threads == 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Signals reach the first loop only: the others are blocked from them before they start.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);

    try {
        options.sharePort = threads > 1;
        std::vector<std::unique_ptr<asio::io_context>> loops;
        std::vector<std::unique_ptr<gameserver::GameServer>> servers;
        gameserver::SharedCounts shared;
        for (int i = 0; i < threads; ++i) {
            loops.push_back(std::make_unique<asio::io_context>(1));
            servers.push_back(std::make_unique<gameserver::GameServer>(*loops.back(), options, shared));
            options.port = servers.front()->Port(); // the others listen where the first does
        }
        asio::io_context& first = *loops.front();
        asio::signal_set signals(first, SIGINT, SIGTERM);
        signals.async_wait([&](const asio::error_code&, int) {
            for (auto& loop : loops) loop->stop();
        });
        std::printf("%u\n", unsigned(servers.front()->Port()));
        std::fflush(stdout);
        std::vector<std::thread> others;
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        for (int i = 1; i < threads; ++i) others.emplace_back([&loops, i] { loops[static_cast<std::size_t>(i)]->run(); });
        pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        first.run();
        for (auto& t : others) t.join();
        if (count) {
            gameserver::Counts total;
            for (const auto& s : servers) {
                total.received += s->Counted().received;
                total.sent += s->Counted().sent;
            }
            std::fprintf(stderr, "velmor-game-server: %llu connections, messages received %llu, sent %llu\n",
                         static_cast<unsigned long long>(shared.sessions.load()),
                         static_cast<unsigned long long>(total.received), static_cast<unsigned long long>(total.sent));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor-game-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
