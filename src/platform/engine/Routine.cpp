#include "platform/engine/Routine.h"

#include <exception>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

namespace velmor::platform {

namespace {
// The routine whose step is running on this thread (routines run on the main thread only).
thread_local RoutineState* t_Running = nullptr;
// Set when a running routine is killed from inside its own step.
thread_local bool t_KillRunning = false;

RoutineState& StateOf(Routine::Handle h) { return *h.promise().state; }

void Suspend(Routine::Handle h, RoutineState::Wait wait) {
    RoutineState& s = StateOf(h);
    s.wait = wait;
    s.sinceFrame = s.engine->Time().FrameCount();
    s.engine->ScheduleRoutine(h.promise().state);
}
} // namespace

void Routine::promise_type::unhandled_exception() {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    if (state && state->engine) state->engine->Log().Exception(what, "in a routine");
}

void RoutineState::Resume() {
    if (done || !handle) return;
    RoutineState* previous = t_Running;
    bool previousKill = t_KillRunning;
    t_Running = this;
    t_KillRunning = false;
    wait = Wait::Running;
    handle.resume();
    bool killed = t_KillRunning;
    t_Running = previous;
    t_KillRunning = previousKill;
    if (killed) {
        done = false; // let Kill run its full course now that the step is over
        Kill();
    } else if (handle.done()) {
        Finish();
    }
}

void RoutineState::Finish() {
    if (done) return;
    done = true;
    wait = Wait::Done;
    auto h = handle;
    handle = nullptr;
    until = nullptr;
    if (h) h.destroy();
    // Routines waiting for this one go on now, in the order they began to wait.
    auto toWake = std::move(waiters);
    waiters.clear();
    for (auto& w : toWake)
        if (!w->done) w->Resume();
}

void RoutineState::Kill() {
    if (done) return;
    if (t_Running == this) {
        // Still executing: the frame is destroyed once this step has suspended.
        t_KillRunning = true;
        done = true;
        return;
    }
    Finish(); // ended early: the frame goes, and routines waiting for it go on
}

void RoutineHandle::Stop() const {
    if (m_State) m_State->Kill();
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) {
    RoutineState& s = StateOf(h);
    s.wait = RoutineState::Wait::Routine;
    target->waiters.push_back(h.promise().state);
}

Routine::Awaiter Routine::operator co_await() && { return Awaiter{std::move(*this), nullptr}; }

bool Routine::Awaiter::await_suspend(Routine::Handle h) {
    RoutineState& s = StateOf(h);
    Component* owner = s.owner.Get();
    if (!owner) return false;
    RoutineHandle child = owner->StartRoutine(std::move(routine));
    if (child.IsDone()) return false; // finished in its first step: go straight on
    s.wait = RoutineState::Wait::Routine;
    child.State()->waiters.push_back(h.promise().state);
    return true;
}

void NextFrame::await_suspend(Routine::Handle h) const { Suspend(h, RoutineState::Wait::Frame); }

void EndOfFrame::await_suspend(Routine::Handle h) const { Suspend(h, RoutineState::Wait::EndOfFrame); }

void WaitSeconds::await_suspend(Routine::Handle h) const {
    RoutineState& s = StateOf(h);
    s.wakeTime = s.engine->Time().Time() + seconds;
    Suspend(h, RoutineState::Wait::Seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) {
    StateOf(h).until = std::move(predicate);
    StateOf(h).untilWoken = woken;
    Suspend(h, RoutineState::Wait::Until);
}

} // namespace velmor::platform
