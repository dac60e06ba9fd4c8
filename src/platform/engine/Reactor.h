#pragma once
// Reactor: the I/O readiness loop of one thread that runs applications (the main thread of a
// single application, each worker thread of a swarm). Every engine made on the thread shares
// it: a socket is a registration here, not a thread of its own.
//
// Registrations are edge-triggered: a handler hears that a descriptor became readable or
// writable and is expected to read or write until the call would block (or to remember that
// it stopped early). Handlers run on the reactor's thread, inside Poll.
//
// Other threads reach the reactor through Post (a function run at its next Poll) and Wake;
// both cut a blocking Poll short. One eventfd carries them; it is written once per wake-up
// (later ones wait until the reactor has drained it), so a burst of posts costs one write.
#include <sys/epoll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor::platform {

class Reactor : public std::enable_shared_from_this<Reactor> {
public:
    // What a handler is told: any of EPOLLIN, EPOLLOUT, EPOLLERR, EPOLLHUP, EPOLLRDHUP.
    using Handler = std::function<void(std::uint32_t events)>;

    // One descriptor watched, for the life of the object (the descriptor itself stays the
    // owner's: close it after the watch ends).
    class Watch {
    public:
        Watch() = default;
        Watch(Reactor& reactor, int fd, std::uint32_t events, Handler handler);
        ~Watch() { Reset(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // Ends the watch; its handler is not called again, even for an event already taken.
        void Reset();
        bool Active() const { return m_Reactor != nullptr; }

    private:
        friend class Reactor;
        Reactor* m_Reactor = nullptr;
        int m_Fd = -1;
        Handler m_Handler;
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
    // readiness, posts or a wake-up, and runs the handlers of what came. Returns how many
    // handlers and posts ran. Only the reactor's thread.
    int Poll(double seconds);

    // Runs `fn` on the reactor's thread at its next Poll. Any thread.
    void Post(std::function<void()> fn);
    // Cuts a blocking Poll short (or the next one). Any thread; async-signal-safe.
    void Wake();

    // Registrations alive now (for tests and figures).
    std::size_t WatchCount() const { return m_Watches; }

private:
    void Remove(Watch& watch);
    int RunPosts();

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
};

} // namespace velmor::platform
