#pragma once
// Routines: functions that run over several frames on a component, written as C++20
// coroutines returning Routine.
//
//   Routine Blink(Ref<SceneObject> light) {
//       while (true) { light->SetActive(!light->ActiveSelf()); co_await WaitSeconds(0.5); }
//   }
//   component->StartRoutine(Blink(light));
//
// Starting a routine runs its first step at once, inside the starting call. A step ends at
// a co_await of:
//   NextFrame{}          resumes in the next frame, after the per-frame hooks;
//   EndOfFrame{}         resumes after the late per-frame hooks of this frame;
//   WaitSeconds{s}       resumes in the first frame whose scaled time has reached now + s;
//   WaitUntil{pred}      resumes in the first later frame in which pred() holds (requests:
//                        WaitFor(request) waits for request.IsDone(), and steps no frame
//                        only to ask it);
//   a RoutineHandle, or an unstarted Routine (started on the same component), which
//                        resumes when that routine has ended.
// A routine dies silently (its frame is destroyed) when its component is destroyed or its
// scene object is deactivated, or when it is stopped. An exception escaping a routine is
// logged as an exception entry of the engine log and ends that routine.
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Object.h"

namespace velmor::platform {

class Component;
class Engine;

// Shared state of one started routine; RoutineHandle and the scheduler refer to it.
struct RoutineState {
    enum class Wait { Running, Frame, EndOfFrame, Seconds, Until, Routine, Done };
    std::coroutine_handle<> handle;
    Engine* engine = nullptr;
    Ref<Component> owner;
    Wait wait = Wait::Running;
    int64_t sinceFrame = 0;   // frame in which the wait began
    double wakeTime = 0;      // Seconds
    std::function<bool()> until;
    bool untilWoken = false;  // Until: see WaitUntil::woken
    std::vector<std::shared_ptr<RoutineState>> waiters; // routines waiting for this one to end
    bool done = false;
    // Runs one step of the routine; ends it when it has finished or thrown.
    void Resume();
    // Destroys the coroutine frame without running it further; wakes waiters.
    void Kill();
    void Finish();
};

class Routine {
public:
    struct promise_type {
        std::shared_ptr<RoutineState> state;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // The frame stays alive until the state destroys it.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : m_Handle(other.m_Handle) { other.m_Handle = nullptr; }
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (m_Handle) m_Handle.destroy(); // never started
    }
    // Hands the coroutine frame over to the scheduler.
    Handle Release() {
        Handle h = m_Handle;
        m_Handle = nullptr;
        return h;
    }

    // co_await on an unstarted routine: start it on the awaiting routine's component, and
    // resume when it has ended.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    explicit Routine(Handle h) : m_Handle(h) {}
    Handle m_Handle;
};

// Refers to a started routine; empty or ended handles report IsDone.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> state) : m_State(std::move(state)) {}
    bool IsDone() const { return !m_State || m_State->done; }
    // Ends the routine silently; nothing happens when it has ended already.
    void Stop() const;
    const std::shared_ptr<RoutineState>& State() const { return m_State; }
    explicit operator bool() const { return m_State != nullptr; }

    struct Awaiter {
        std::shared_ptr<RoutineState> target;
        bool await_ready() const noexcept { return !target || target->done; }
        void await_suspend(Routine::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{m_State}; }

private:
    std::shared_ptr<RoutineState> m_State;
};

struct Routine::Awaiter {
    Routine routine;
    std::shared_ptr<RoutineState> started;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// --- awaitables --------------------------------------------------------------------

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    // The predicate turns true only through work that steps the engine on its own (a request
    // finished by a busy frame hook, after I/O that noted work): an engine with nothing else
    // to do is left asleep instead of stepping frames only to ask it.
    bool woken = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Waits for anything with IsDone() that a busy frame hook finishes (web requests, bundle
// requests). The request must outlive the wait.
template <class Request>
WaitUntil WaitFor(const Request& request) {
    return WaitUntil{[&request] { return request.IsDone(); }, true};
}
template <class Request>
WaitUntil WaitFor(const std::shared_ptr<Request>& request) {
    return WaitUntil{[request] { return request->IsDone(); }, true};
}

} // namespace velmor::platform
