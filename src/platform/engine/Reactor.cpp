#include "platform/engine/Reactor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmor::platform {

namespace {
// Events taken per epoll_wait; more simply wait for the next call.
constexpr std::size_t kBatch = 256;

std::system_error Failure(const char* what) { return {errno, std::generic_category(), what}; }
} // namespace

Reactor::Watch::Watch(Reactor& reactor, int fd, std::uint32_t events, Handler handler, Trigger trigger)
    : m_Reactor(&reactor), m_Fd(fd), m_Trigger(trigger == Trigger::Edge ? std::uint32_t(EPOLLET) : 0u), m_Handler(std::move(handler)) {
    epoll_event ev{};
    ev.events = events | m_Trigger;
    ev.data.ptr = this;
    if (epoll_ctl(reactor.m_Epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        m_Reactor = nullptr;
        throw Failure("epoll_ctl");
    }
    ++reactor.m_Watches;
}

void Reactor::Watch::Change(std::uint32_t events) {
    if (!m_Reactor) return;
    epoll_event ev{};
    ev.events = events | m_Trigger;
    ev.data.ptr = this;
    if (epoll_ctl(m_Reactor->m_Epoll, EPOLL_CTL_MOD, m_Fd, &ev) != 0) throw Failure("epoll_ctl");
}

void Reactor::Watch::Reset() {
    if (!m_Reactor) return;
    m_Reactor->Remove(*this);
    m_Reactor = nullptr;
    m_Handler = nullptr;
}

void Reactor::Timer::Arm(double seconds) {
    Cancel();
    const auto delay = std::chrono::duration<double>(std::max(seconds, 0.0));
    m_At = m_Reactor.m_Timers.emplace(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay), this);
    m_Armed = true;
}

void Reactor::Timer::Cancel() {
    if (!m_Armed) return;
    m_Reactor.m_Timers.erase(m_At);
    m_Armed = false;
    std::erase(m_Reactor.m_DueTimers, this);
}

Reactor::Reactor() : m_Events(kBatch) {
    m_Epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_Epoll < 0) throw Failure("epoll_create1");
    m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeFd < 0) {
        const auto error = Failure("eventfd");
        close(m_Epoll);
        throw error;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr; // the wake-up descriptor
    if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_WakeFd, &ev) != 0) {
        const auto error = Failure("epoll_ctl");
        close(m_WakeFd);
        close(m_Epoll);
        throw error;
    }
}

Reactor::~Reactor() {
    close(m_WakeFd);
    close(m_Epoll);
}

Reactor& Reactor::ForThisThread() {
    thread_local std::shared_ptr<Reactor> reactor = std::make_shared<Reactor>();
    return *reactor;
}

void Reactor::Remove(Watch& watch) {
    // The descriptor may be closed already (the kernel dropped it then); either way it is gone.
    epoll_ctl(m_Epoll, EPOLL_CTL_DEL, watch.m_Fd, nullptr);
    --m_Watches;
    if (m_Dispatching) m_Removed.push_back(&watch);
}

void Reactor::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_PostMutex);
        m_Posts.push_back(std::move(fn));
    }
    m_HasPosts.store(true, std::memory_order_release);
    Wake();
}

void Reactor::Wake() {
    // One write wakes the sleeper; later ones before it drains would only repeat it.
    if (m_WakePending.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(m_WakeFd, &one, sizeof one);
}

int Reactor::RunPosts() {
    if (!m_HasPosts.exchange(false, std::memory_order_acq_rel)) return 0;
    std::vector<std::function<void()>> posts;
    {
        std::lock_guard lock(m_PostMutex);
        posts.swap(m_Posts);
    }
    for (auto& fn : posts) fn();
    return static_cast<int>(posts.size());
}

int Reactor::RunTimers() {
    if (m_Timers.empty()) return 0;
    const auto now = std::chrono::steady_clock::now();
    // Only what was due on entry: a handler that arms its timer for "now" again waits for the
    // next Poll instead of holding this one for ever.
    for (auto it = m_Timers.begin(); it != m_Timers.end() && it->first <= now; ++it) m_DueTimers.push_back(it->second);
    int ran = 0;
    while (!m_DueTimers.empty()) {
        Timer* timer = m_DueTimers.front();
        m_DueTimers.erase(m_DueTimers.begin());
        timer->Cancel();
        ++ran;
        // The handler may end its own timer: it runs from a copy.
        auto handler = timer->m_Handler;
        handler();
    }
    return ran;
}

int Reactor::Timeout(double seconds) const {
    double limit = seconds < 0 ? -1 : seconds * 1000.0;
    if (!m_Timers.empty()) {
        const double due = std::chrono::duration<double, std::milli>(m_Timers.begin()->first - std::chrono::steady_clock::now()).count();
        limit = limit < 0 ? std::max(due, 0.0) : std::clamp(due, 0.0, limit);
    }
    // Rounded up: a wait that ends just before a deadline would only wake to sleep again.
    return limit < 0 ? -1 : static_cast<int>(std::min(std::ceil(limit), 2147483647.0));
}

int Reactor::Poll(double seconds) {
    int ran = RunPosts();
    const int timeout = ran == 0 ? Timeout(seconds) : 0;
    int n;
    do {
        n = epoll_wait(m_Epoll, m_Events.data(), static_cast<int>(m_Events.size()), timeout);
    } while (n < 0 && errno == EINTR && timeout == 0);
    if (n < 0) return ran; // a signal: the caller looks at why and polls again
    m_Dispatching = true;
    for (int i = 0; i < n; ++i) {
        auto* watch = static_cast<Watch*>(m_Events[i].data.ptr);
        if (!watch) {
            // Drained before the flag drops: a wake-up after this point writes again.
            std::uint64_t count;
            [[maybe_unused]] const auto r = read(m_WakeFd, &count, sizeof count);
            m_WakePending.store(false, std::memory_order_release);
            continue;
        }
        if (!m_Removed.empty() && std::find(m_Removed.begin(), m_Removed.end(), watch) != m_Removed.end()) continue;
        ++ran;
        // The handler may end its own watch: it runs from a copy.
        Handler handler = watch->m_Handler;
        handler(m_Events[i].events);
    }
    m_Dispatching = false;
    m_Removed.clear();
    ran += RunTimers();
    return ran + RunPosts();
}

} // namespace velmor::platform
