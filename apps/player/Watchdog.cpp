#include "Watchdog.h"

#include <unistd.h>

#include <cstdio>

#include "StopSignals.h"

namespace velmor::player {

namespace {
// How long a run may take to notice its limit before its Lua code is stopped, and then to end
// before the process is ended.
constexpr auto kNoticeTime = std::chrono::milliseconds(200);
constexpr auto kGrace = std::chrono::seconds(3);
constexpr int kLimitExitCode = 3;

Watchdog::Clock::time_point After(double seconds) {
    if (seconds <= 0) return Watchdog::Clock::time_point::max();
    return Watchdog::Clock::now() + std::chrono::duration_cast<Watchdog::Clock::duration>(std::chrono::duration<double>(seconds));
}
} // namespace

Watchdog::Watchdog(double timeoutSeconds, double testTimeoutSeconds, std::function<void()> lastWords)
    : m_TestTimeout(testTimeoutSeconds), m_RunDeadline(After(timeoutSeconds)), m_LastWords(std::move(lastWords)) {
    if (timeoutSeconds > 0 || testTimeoutSeconds > 0) m_Thread = std::thread([this] { Keep(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(m_Mutex);
        m_Done = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void Watchdog::CaseStarted() {
    if (m_TestTimeout <= 0) return;
    std::lock_guard lock(m_Mutex);
    ++m_CaseGeneration;
    m_CaseDeadline = After(m_TestTimeout);
    m_Wake.notify_all();
}

void Watchdog::CaseEnded() {
    if (m_TestTimeout <= 0) return;
    std::lock_guard lock(m_Mutex);
    ++m_CaseGeneration;
    m_Wake.notify_all();
    m_CaseDeadline = Clock::time_point::max();
    if (m_Reached.load() && std::string_view(m_Reached.load()) == "--test-timeout") m_Reached.store(nullptr);
}

void Watchdog::Keep() {
    std::unique_lock lock(m_Mutex);
    while (!m_Done) {
        const auto deadline = std::min(m_RunDeadline, m_CaseDeadline);
        auto changed = [&] { return m_Done || std::min(m_RunDeadline, m_CaseDeadline) != deadline; };
        if (deadline == Clock::time_point::max()) {
            m_Wake.wait(lock, changed);
            continue;
        }
        if (m_Wake.wait_until(lock, deadline, changed)) continue;
        if (Clock::now() < deadline) continue;
        const bool wholeRun = deadline == m_RunDeadline;
        if (wholeRun) break;
        m_CaseDeadline = Clock::time_point::max();
        const uint64_t stuckCase = m_CaseGeneration;
        lock.unlock();
        Expire("--test-timeout", "velmor-player: test case timed out (--test-timeout)");
        lock.lock();
        // A case that neither ends nor lets the next begin within the grace period is stuck
        // where no hook runs: the process ends, as at --timeout.
        if (!m_Wake.wait_for(lock, kGrace, [&] { return m_Done || m_CaseGeneration != stuckCase; })) {
            EndProcess("--test-timeout");
            return;
        }
    }
    if (m_Done) return;
    lock.unlock();
    Expire("--timeout", "velmor-player: limit reached (--timeout)");
    lock.lock();
    if (m_Done) return;
    // The whole run's time is up: the run ends now, or the process does.
    if (m_Wake.wait_for(lock, kNoticeTime, [&] { return m_Done; })) return;
    InterruptLua("velmor-player: limit reached (--timeout)");
    if (m_Wake.wait_for(lock, kGrace, [&] { return m_Done; })) return;
    EndProcess("--timeout");
}

void Watchdog::EndProcess(const char* which) {
    std::fprintf(stderr, "velmor-player: limit reached (%s); the scripts did not stop within 3 s, the process ends\n", which);
    if (m_LastWords) m_LastWords();
    _exit(kLimitExitCode);
}

void Watchdog::Expire(const char* which, const char* message) {
    m_Reached.store(which);
    if (std::string_view(which) == "--test-timeout") {
        // A case stuck in Lua is stopped at once: the waits would have seen the mark.
        std::this_thread::sleep_for(kNoticeTime);
        if (m_Reached.load() == which) InterruptLua(message);
    }
}

} // namespace velmor::player
