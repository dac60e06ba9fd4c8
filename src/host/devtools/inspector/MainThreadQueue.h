#pragma once
// Work handed from the inspector's server threads to the main thread, the only one that may
// touch the scene and the Lua state: each job runs at the start of the next frame and its
// reply goes back to the waiting thread. A job the frames do not reach in time (the game is
// stopping, a frame is stuck) gives no reply instead of blocking its caller.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"

namespace velmor::devtools {

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

class MainThreadQueue {
public:
    explicit MainThreadQueue(platform::Engine& engine); // main thread
    ~MainThreadQueue();                                 // main thread; Close()
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread but the main one: the job's reply, or none after `wait` or once closed.
    std::optional<Reply> Run(std::function<Reply()> job, std::chrono::milliseconds wait);
    // No more jobs run; the waiting callers get no reply at once.
    void Close();

private:
    struct Task;
    void Drain();

    platform::Engine& m_Engine;
    platform::Engine::HookId m_Hook = 0;
    std::mutex m_Mutex;
    std::deque<std::shared_ptr<Task>> m_Tasks;
    bool m_Closed = false;
};

} // namespace velmor::devtools
