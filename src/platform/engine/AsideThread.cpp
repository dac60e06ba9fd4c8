/*
 * Starts a thread away from the current processor where possible and joins it at the latest on
 * destruction. The work is copied to the heap, and the new thread frees it after running it.
 */
#include "platform/engine/AsideThread.h"

#include <sched.h>

#include <memory>
#include <system_error>

namespace velmor::platform {

AsideThread::AsideThread(std::function<void()> work) {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    cpu_set_t cpus;
    const int here = sched_getcpu();
    // More than one processor is required, so clearing this one cannot leave the set empty.
    if (here >= 0 && sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
        CPU_CLR(here, &cpus);
        pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus);
    }
    int rc = pthread_create(&m_Thread, &attr, &Run, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) rc = pthread_create(&m_Thread, nullptr, &Run, owned.get()); // anywhere, then
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start a helper thread");
    // Given up only once a thread has started; if both attempts fail, the unique_ptr still frees
    // the work.
    owned.release();
    m_Running = true;
}

void* AsideThread::Run(void* work) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    (*owned)();
    return nullptr;
}

void AsideThread::Join() {
    if (!m_Running) return;
    pthread_join(m_Thread, nullptr);
    m_Running = false;
}

} // namespace velmor::platform
