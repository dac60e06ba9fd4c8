/*
 * Records the first SIGINT or SIGTERM in an atomic that the program polls through StopSignal, so
 * the shut-down runs in normal code and not inside the handler. The handler itself keeps to the
 * atomic and _exit, which may be used there.
 */
#include "StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace velmor::player {

namespace {
std::atomic<int> g_Signal{0};

void OnStop(int signal) {
    int none = 0;
    // A second signal: the user means it; no shut-down, no destructors.
    if (!g_Signal.compare_exchange_strong(none, signal)) _exit(StopExitCode(signal));
}
} // namespace

void InstallStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    // Restarts interrupted system calls where the platform allows it, instead of having them fail
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return g_Signal.load(std::memory_order_relaxed); }

} // namespace velmor::player
