#pragma once
// A helper thread for work that overlaps the main thread's, started on another processor
// than its starter's when the process may use more than one. Started where its starter
// runs, a new thread often waits for that processor, or takes it from the starter, for
// about a millisecond: as long as the work it was meant to overlap.
#include <pthread.h>

#include <functional>

namespace velmor::platform {

class AsideThread {
public:
    AsideThread() = default;
    explicit AsideThread(std::function<void()> work);
    AsideThread(const AsideThread&) = delete;
    AsideThread& operator=(const AsideThread&) = delete;
    ~AsideThread() { Join(); }

    void Join();

private:
    static void* Run(void* work);

    pthread_t m_Thread{};
    bool m_Running = false;
};

} // namespace velmor::platform
