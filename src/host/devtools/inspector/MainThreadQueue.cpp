/*
 * Passes jobs from other threads to the main thread and carries the replies back. Run queues a
 * task and waits on its future, while Drain, called by the early-frame hook, takes the queued
 * tasks and fulfils their promises. Close marks the queue closed and drops what is still queued,
 * which wakes those callers empty-handed. The mutex guards the queue and the closed flag, not the
 * running of jobs.
 */
#include "host/devtools/inspector/MainThreadQueue.h"

#include <future>

namespace velmor::devtools {

struct MainThreadQueue::Task {
    std::function<Reply()> job;
    std::promise<Reply> reply;
};

MainThreadQueue::MainThreadQueue(platform::Engine& engine) : m_Engine(engine) {
    m_Hook = engine.AddFrameHook(platform::Engine::HookPoint::EarlyFrame, [this] { Drain(); });
}

MainThreadQueue::~MainThreadQueue() {
    // Waiting callers are released first; then the hook, which holds this object's address, is
    // taken out.
    Close();
    m_Engine.RemoveFrameHook(m_Hook);
}

std::optional<Reply> MainThreadQueue::Run(std::function<Reply()> job, std::chrono::milliseconds wait) {
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    // The future is fetched before the task is moved into the queue, since `task` is null
    // afterwards.
    std::future<Reply> reply = task->reply.get_future();
    {
        std::lock_guard lock(m_Mutex);
        if (m_Closed) return std::nullopt;
        m_Tasks.push_back(std::move(task)); // the queue's is the only reference: dropping it breaks the promise
    }
    // Giving up does not withdraw the job: it stays queued and may still run in a later frame, its
    // reply unread. So a job must own what it uses and not refer to its caller's locals. Called on
    // the main thread, this would wait for a Drain that cannot start.
    if (reply.wait_for(wait) != std::future_status::ready) return std::nullopt;
    try {
        return reply.get();
    } catch (const std::future_error&) {
        return std::nullopt; // dropped by Close
    }
}

void MainThreadQueue::Close() {
    // Declared before the lock, so destroyed after it: the tasks and whatever their jobs captured
    // go away with the mutex already released.
    std::deque<std::shared_ptr<Task>> dropped;
    std::lock_guard lock(m_Mutex);
    m_Closed = true;
    dropped.swap(m_Tasks); // their promises break: the callers wake with no reply
}

void MainThreadQueue::Drain() {
    std::deque<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(m_Mutex);
        // Swapping the queue out lets jobs run without the mutex, so other threads can queue
        // meanwhile. What they add waits for the next Drain.
        tasks.swap(m_Tasks);
    }
    for (auto& task : tasks) {
        try {
            task->reply.set_value(task->job());
        } catch (const std::exception& e) {
            // The promise is still unset here, because the exception came from the job before
            // set_value was entered. The caller gets an ordinary reply with status 500.
            task->reply.set_value(Reply{500, "text/plain", e.what()});
        }
    }
}

} // namespace velmor::devtools
