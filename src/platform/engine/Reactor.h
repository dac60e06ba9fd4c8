#pragma once
// Reactor: the I/O readiness loop of one thread that runs applications (the main thread of a
// single application, each worker thread of a swarm). Every engine made on the thread shares
// it: a socket is a registration here, not a thread of its own.
//
// Registrations are edge-triggered by default: a handler hears that a descriptor became
// readable or writable and is expected to read or write until the call would block (or to
// remember that it stopped early). A level-triggered one hears of readiness at every Poll while
// it lasts (for libraries that may stop reading before the call would block). Handlers run on
// the reactor's thread, inside Poll. Timers are deadlines on the same thread: Poll never sleeps
// past one, and runs its handler once it is due.
//
// Other threads reach the reactor through Post (a function run at its next Poll) and Wake;
// both cut a blocking Poll short. One eventfd carries them; it is written once per wake-up
// (later ones wait until the reactor has drained it), so a burst of posts costs one write.
#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor::platform {

class Reactor : public std::enable_shared_from_this<Reactor> {
public:
    // What a handler is told: any of EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP, EPOLLRDHUP.
    using Handler = std::function<void(std::uint32_t events)>;

    enum class Trigger { Edge, Level };
    using TimePoint = std::chrono::steady_clock::time_point;

    // One descriptor watched, for the life of the object (the descriptor itself stays the
    // owner's: close it after the watch ends).
    class Watch {
    public:
        Watch() = default;
        Watch(Reactor& reactor, int fd, std::uint32_t events, Handler handler, Trigger trigger = Trigger::Edge);
        ~Watch() { Reset(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // Watches other events from now on (EPOLLIN, EPOLLOUT or both). Throws on failure.
        void Change(std::uint32_t events);
        // Ends the watch; its handler is not called again, even for an event already taken.
        void Reset();
        bool Active() const { return m_Reactor != nullptr; }

    private:
        friend class Reactor;
        Reactor* m_Reactor = nullptr;
        int m_Fd = -1;
        std::uint32_t m_Trigger = 0;
        Handler m_Handler;
    };

    // One deadline at a time, for the life of the object: its handler runs inside the first
    // Poll at or after it (once per Arm). A handler may arm it again or end it.
    class Timer {
    public:
        Timer(Reactor& reactor, std::function<void()> handler) : m_Reactor(reactor), m_Handler(std::move(handler)) {}
        ~Timer() { Cancel(); }
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        // Due `seconds` from now (0 or less: at the next Poll); replaces an earlier deadline.
        void Arm(double seconds);
        void Cancel();
        bool Armed() const { return m_Armed; }

    private:
        friend class Reactor;
        Reactor& m_Reactor;
        std::function<void()> m_Handler;
        std::multimap<TimePoint, Timer*>::iterator m_At;
        bool m_Armed = false;
    };

    Reactor();
    ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    // The reactor of the calling thread, made on first use and ended with the thread.
    static Reactor& ForThisThread();
    // For another thread that posts back later: empty once the reactor's thread has ended.
    std::weak_ptr<Reactor> Weak() { return weak_from_this(); }

    // Waits up to `seconds` (0: only what is ready now; below 0: until something comes) for
    // readiness, posts, a wake-up or the first timer, and runs the handlers of what came and of
    // the timers due. Returns how many handlers, timers and posts ran. Only the reactor's thread.
    int Poll(double seconds);

    // Runs `fn` on the reactor's thread at its next Poll. Any thread.
    void Post(std::function<void()> fn);
    // Cuts a blocking Poll short (or the next one). Any thread; async-signal-safe.
    void Wake();

    // Registrations alive now (for tests and figures).
    std::size_t WatchCount() const { return m_Watches; }
    std::size_t TimerCount() const { return m_Timers.size(); }

private:
    void Remove(Watch& watch);
    int RunPosts();
    int RunTimers();
    // Milliseconds epoll may sleep for a Poll of `seconds`, the first timer considered.
    int Timeout(double seconds) const;

    int m_Epoll = -1;
    int m_WakeFd = -1;
    std::size_t m_Watches = 0;
    std::atomic<bool> m_WakePending{false};
    std::mutex m_PostMutex;
    std::vector<std::function<void()>> m_Posts;
    std::atomic<bool> m_HasPosts{false};
    // Watches reset while a batch of events is being handled: their later events are skipped.
    std::vector<const Watch*> m_Removed;
    bool m_Dispatching = false;
    std::vector<epoll_event> m_Events;
    std::multimap<TimePoint, Timer*> m_Timers;
    // Timers taken as due by the running RunTimers: one cancelled meanwhile leaves the list.
    std::vector<Timer*> m_DueTimers;
};

} // namespace velmor::platform
