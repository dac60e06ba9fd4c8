#pragma once
// Waiting in wall time for work on real threads (sockets, HTTP servers, worker threads),
// bounded. Never for engine time: tests step frames for that. The wait runs the thread's I/O
// reactor, so sockets of the thread's applications make progress meanwhile.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/Reactor.h"

namespace velmor::test {

// Polls `done()` every millisecond until it holds or `limit` has passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        platform::Reactor::ForThisThread().Poll(0.001);
    }
    return true;
}

} // namespace velmor::test
