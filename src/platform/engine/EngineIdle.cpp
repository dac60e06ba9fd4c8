// Whether an engine's next frame has work, and waiting for work when it has none.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Engine.h"

namespace velmor::platform {

namespace {
// A component that overrides nothing: the addresses of the base's frame hooks.
struct PlainComponent final : Component {
    const char* KindName() const override { return "PlainComponent"; }
};
} // namespace

// The bound form of a virtual member function gives the function the object's class runs
// (a GCC extension; the one toolchain is GCC): compared with the base's, it tells an override.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
bool Engine::OverridesFrameHooks(Component* c) {
    using Fn = void (*)(Component*);
    static PlainComponent plain;
    Component& base = plain;
    for (auto hook : {&Component::OnUpdate, &Component::OnLateUpdate, &Component::OnFixedUpdate})
        if (reinterpret_cast<Fn>(c->*hook) != reinterpret_cast<Fn>(base.*hook)) return true;
    return false;
}
#pragma GCC diagnostic pop

namespace {
// A condition that throws is work too: the frame's routines log it and end the routine.
bool UntilHolds(const RoutineState& r) {
    try {
        return !r.until || r.until();
    } catch (...) {
        return true;
    }
}
} // namespace

bool Engine::HasFrameWork() {
    if (m_QuitRequested.load(std::memory_order_relaxed) || m_InputQueued.load(std::memory_order_acquire)) return true;
    if (!m_WaitingEndOfFrame.empty()) return true;
    const bool fixed = m_Clock.Kind() == ClockKind::Fixed;
    for (const auto& r : m_Waiting) {
        if (r->done) continue;
        if (r->wait == RoutineState::Wait::Until && r->untilWoken) {
            if (UntilHolds(*r)) return true;
            continue;
        }
        if (r->wait != RoutineState::Wait::Seconds || fixed) return true;
    }
    // A pending call whose component says it would do nothing (a timer service with no
    // entries) is no work.
    if (fixed)
        for (const auto& i : m_Invokes)
            if (Component* c = i.target.Get(); c && c->m_LiveEnabled && !c->FrameIdle()) return true;
    for (const Hook& h : m_Hooks)
        if (!h.busy || h.busy()) return true;
    for (Component* c : m_Components) {
        if (!c || !c->m_LiveEnabled) continue;
        if (!c->m_Started) return true;
        if (c->m_FrameHooked && !c->FrameIdle()) return true;
    }
    return false;
}

double Engine::NextTimerDelay() const {
    double soonest = std::numeric_limits<double>::infinity();
    const double now = m_Clock.Time();
    for (const auto& r : m_Waiting)
        if (!r->done && r->wait == RoutineState::Wait::Seconds) soonest = std::min(soonest, r->wakeTime - now);
    for (const auto& i : m_Invokes) soonest = std::min(soonest, i.due - now);
    if (!std::isfinite(soonest)) return soonest;
    // Engine seconds pass at the time scale; a scale of zero never reaches a timer.
    const double scale = m_Clock.TimeScale();
    if (scale <= 0) return std::numeric_limits<double>::infinity();
    return std::max(0.0, soonest / scale);
}

void Engine::NoteWork() {
    if (m_WorkListener) m_WorkListener();
}

bool Engine::FrameDue() { return HasFrameWork() || NextTimerDelay() <= 0; }

bool Engine::WaitForWork(double maxSeconds) {
    m_Reactor->Poll(0);
    if (FrameDue()) return true;
    // The real-time clock counts at most a third of a second per frame: waking that often
    // keeps engine time with the wall clock while nothing happens.
    double wait = std::min(maxSeconds, NextTimerDelay());
    if (m_Clock.Kind() == ClockKind::RealTime) wait = std::min(wait, Clock::kMaxFrameTime);
    if (wait > 0) m_Reactor->Poll(wait);
    return FrameDue() || m_Clock.Kind() == ClockKind::RealTime;
}

} // namespace velmor::platform
