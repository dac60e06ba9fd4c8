/*
 * Turns host names into socket addresses without blocking the caller. Resolve queues a job, a
 * background thread runs the blocking getaddrinfo for it, and the result is posted to the reactor
 * given with the job. Jobs run one at a time in queue order, so a slow lookup delays those behind
 * it. ParseNumeric uses neither queue nor thread and answers at once.
 */
#include "host/network/NameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace velmor {

namespace {

struct Job {
    std::string host;
    int port;
    std::weak_ptr<platform::Reactor> reactor;
    NameResolver::Answer answer;
};

ResolvedAddresses Lookup(const std::string& host, int port) {
    ResolvedAddresses out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Passed as the service, the port is already filled in in each returned address.
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        out.error = gai_strerror(rc);
        return out;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof s));
        out.addresses.push_back(s);
    }
    freeaddrinfo(list);
    if (out.addresses.empty()) out.error = "host invalid";
    return out;
}

// The one resolver thread: started by the first name, it lives as long as the process.
class ResolverThread {
public:
    void Add(Job job) {
        {
            std::lock_guard lock(m_Mutex);
            m_Jobs.push_back(std::move(job));
            // Tested under the lock, so two first callers cannot start two threads.
            if (!m_Started) {
                m_Started = true;
                std::thread([this] { Run(); }).detach();
            }
        }
        m_Ready.notify_one();
    }

private:
    [[noreturn]] void Run() {
        for (;;) {
            std::unique_lock lock(m_Mutex);
            m_Ready.wait(lock, [this] { return !m_Jobs.empty(); });
            Job job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            // Released before the lookup, so Add never waits for a slow name server.
            lock.unlock();
            auto result = std::make_shared<ResolvedAddresses>(Lookup(job.host, job.port));
            if (auto reactor = job.reactor.lock())
                reactor->Post([answer = std::make_shared<NameResolver::Answer>(std::move(job.answer)), result] {
                    (*answer)(std::move(*result));
                });
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<Job> m_Jobs;
    bool m_Started = false;
};

ResolverThread& Thread() {
    static auto* thread = new ResolverThread; // never destroyed: its detached thread uses it to the end
    return *thread;
}

} // namespace

bool NameResolver::ParseNumeric(const std::string& host, int port, sockaddr_storage& out) {
    out = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        // The cast keeps the low 16 bits (65616 would become 80), so callers check the range
        // first.
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        return true;
    }
    return false;
}

void NameResolver::Resolve(const std::string& host, int port, platform::Reactor& reactor, Answer answer) {
    // The job holds the reactor weakly: a pending lookup does not keep it alive.
    Thread().Add(Job{host, port, reactor.Weak(), std::move(answer)});
}

} // namespace velmor
