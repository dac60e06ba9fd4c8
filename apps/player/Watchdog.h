#pragma once
// The wall-time limits of a run (--timeout, --test-timeout), kept by a thread of their own so
// that they end a run whatever its scripts do. At a deadline the watchdog marks it reached (the
// frame loop and the test waits see that at their next check); a run that has not ended a moment
// later is stuck in Lua and gets its Lua code stopped (InterruptLua); one that has not ended
// within the grace period after that is ended as a process: the last words are said (the
// temporary data folder removed) and it exits 3. A test case past --test-timeout is stopped the
// same way; one still stuck after the grace period ends the process too. The thread starts only
// with a limit to keep.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmor::player {

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    // `lastWords` runs on the watchdog's thread just before it ends the process.
    Watchdog(double timeoutSeconds, double testTimeoutSeconds, std::function<void()> lastWords);
    ~Watchdog(); // the run has ended: nothing more to keep
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Which limit has passed ("--timeout", "--test-timeout"), or null. Any thread.
    const char* Reached() const { return m_Reached.load(); }
    // The test runner's cases: each gets --test-timeout seconds from its start.
    void CaseStarted();
    void CaseEnded();
    double TestTimeout() const { return m_TestTimeout; }

private:
    void Keep();
    void Expire(const char* which, const char* message);
    [[noreturn]] void EndProcess(const char* which);

    const double m_TestTimeout;
    const Clock::time_point m_RunDeadline;
    std::function<void()> m_LastWords;
    std::atomic<const char*> m_Reached{nullptr};
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    Clock::time_point m_CaseDeadline = Clock::time_point::max();
    uint64_t m_CaseGeneration = 0; // counts cases begun and ended
    bool m_Done = false;
    std::thread m_Thread;
};

} // namespace velmor::player
