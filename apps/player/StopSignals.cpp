#include "StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/lua/HookHub.h"

namespace velmor::player {

namespace {
std::atomic<int> g_Signal{0};
std::atomic<lua_State*> g_Target{nullptr};
std::atomic<platform::lua::StopMode> g_Mode{platform::lua::StopMode::Lasting};
std::atomic<const char*> g_Interrupt{nullptr};
// An interruption asked for from another thread and not yet armed: whichever of the signal
// handler and the poll sees it first arms it, once.
std::atomic<const char*> g_PendingInterrupt{nullptr};
pthread_t g_MainThread;
timer_t g_NoticeTimer;
bool g_HasNoticeTimer = false;
// The watchdog's interruption reaches the main thread as this signal.
int InterruptSignal() { return SIGRTMIN + 3; }

void Arm(const char* message) {
    if (lua_State* L = g_Target.load()) platform::lua::ArmStopHook(L, message, g_Mode.load());
}

void OnStop(int signal) {
    int none = 0;
    // A second signal: the user means it; no shut-down, no destructors.
    if (!g_Signal.compare_exchange_strong(none, signal)) _exit(StopExitCode(signal));
    // The frame loop and the waits see the signal before their next frame; Lua code that runs
    // on after a moment is stopped by the hook (the timer's signal arms it).
    g_Interrupt.store(signal == SIGINT ? "velmor-player: interrupted by SIGINT" : "velmor-player: stopped by SIGTERM");
    if (g_HasNoticeTimer) {
        itimerspec in{};
        in.it_value.tv_nsec = 200'000'000;
        timer_settime(g_NoticeTimer, 0, &in, nullptr);
    } else {
        Arm(g_Interrupt.load());
    }
}

void ArmPending() {
    if (const char* message = g_PendingInterrupt.exchange(nullptr)) Arm(message);
}

// The notice timer of a stop signal, or InterruptLua from another thread.
void OnInterrupt(int, siginfo_t* info, void*) {
    if (info->si_code != SI_TIMER) return ArmPending();
    if (const char* message = g_Interrupt.load()) Arm(message);
}

struct InterruptPoll : platform::lua::HookUser {
    void OnCount(lua_State*, lua_Debug*) override { ArmPending(); }
    bool KeepsCompiler() const override { return true; }
};
InterruptPoll g_Poll;
constexpr int kPollInstructions = 100000;
} // namespace

void InstallStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_MainThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = nullptr;
    action.sa_sigaction = OnInterrupt;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(InterruptSignal(), &action, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = InterruptSignal();
    event._sigev_un._tid = gettid();
    g_HasNoticeTimer = timer_create(CLOCK_MONOTONIC, &event, &g_NoticeTimer) == 0;
}

int StopSignal() { return g_Signal.load(std::memory_order_relaxed); }

void SetStopTarget(lua_State* L, platform::lua::StopMode mode) {
    g_Mode.store(mode);
    lua_State* old = g_Target.exchange(L);
    if (!L) platform::lua::ClearStopHook(old);
}

void InterruptLua(const char* message) {
    g_Interrupt.store(message);
    if (pthread_equal(pthread_self(), g_MainThread)) return Arm(message);
    g_PendingInterrupt.store(message);
    pthread_kill(g_MainThread, InterruptSignal());
}

void CancelInterrupt() { g_PendingInterrupt.store(nullptr); }

void PollInterrupts(lua_State* L) { platform::lua::HooksOf(L).Add(g_Poll, LUA_MASKCOUNT, kPollInstructions); }

} // namespace velmor::player
