#pragma once
// Bounded pumping of a web-request driver, as the frame loop polls it: the one helper for
// every test that waits on requests without an engine.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/io/WebRequestDriver.h"

namespace velmor::test {

// Polls like the frame loop does until `done` holds; bounded by a few seconds of real time.
inline bool PumpUntil(platform::WebRequestDriver& driver, const std::function<bool()>& done, double seconds = 5) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        driver.Poll();
        if (done()) return true;
        driver.WaitForActivity(10);
    }
    return done();
}

} // namespace velmor::test
