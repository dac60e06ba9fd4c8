#pragma once
// Waiting in wall time for work on real threads (sockets, HTTP servers, worker threads),
// bounded. Never for engine time: tests step frames for that.
#include <chrono>
#include <functional>
#include <thread>

namespace velmor::test {

// Polls `done()` every millisecond until it holds or `limit` has passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace velmor::test
