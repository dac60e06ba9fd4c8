/*
 * Plays values over time: the base class owns the clock and life cycle, and its subclasses decide
 * what a position means. Tick turns clock time into a position; Advance checks the target, calls
 * Seek and, at the end, Finish and Release. A Tween turns the position into an eased fraction for
 * its Apply function, while a Sequence calls Advance on the tweens of its steps. Setters and
 * callbacks may call back into the same animation, so m_State is tested again after such calls and
 * m_Busy delays Release.
 */
#include "platform/tween/Tween.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/tween/TweenDriver.h"

namespace velmor::platform {

// --- Animation -------------------------------------------------------------------------

Animation::Animation(Engine& engine) : m_Engine(engine) {}

double Animation::Now() const {
    return m_Unscaled ? m_Engine.Time().UnscaledTime() : m_Engine.Time().Time();
}

void Animation::Play() {
    if (m_State != State::Paused) return;
    m_State = State::Playing;
    m_LastTime = Now();
}

void Animation::Pause() {
    if (m_State == State::Playing) m_State = State::Paused;
}

void Animation::Kill(bool complete) {
    if (!IsActive()) return;
    // For a sequence this runs the remaining steps in order. The animation can still be active
    // afterwards, for example when a callback appended steps and so moved the end; the next line
    // then ends it without the complete callback.
    if (complete) Advance(Duration());
    if (IsActive()) Finish(State::Killed, false);
    // When Kill is called from inside Seek, the function being run is one that Release would
    // destroy, so the Advance further up the stack releases instead.
    if (m_Busy == 0) Release();
}

Animation& Animation::SetUnscaledTime(bool unscaled) {
    if (unscaled != m_Unscaled) {
        m_Unscaled = unscaled;
        // The two clocks can read differently, and a delta taken across them would make the
        // position jump.
        m_LastTime = Now();
    }
    return *this;
}

Animation& Animation::OnComplete(std::function<void()> callback) {
    if (IsActive()) m_OnComplete = std::move(callback);
    return *this;
}

Animation& Animation::SetTarget(Ref<Object> target) {
    // Remembers that there was a target, so TargetGone can tell a destroyed one from none at all.
    m_HasTarget = static_cast<bool>(target);
    m_Target = std::move(target);
    return *this;
}

bool Animation::Tick(double now) {
    if (m_State == State::Playing) {
        double dt = now - m_LastTime;
        m_LastTime = now;
        // A clock that went backwards counts as no time passed. Created at 10.0 with length 0.5, a
        // tween is at 0.2 in the frame at 10.2; at 10.6 it would be at 0.6, which Advance caps to
        // 0.5.
        Advance(m_Position + (dt > 0 ? dt : 0));
    }
    return IsActive();
}

void Animation::Advance(double position) {
    if (!IsActive()) return;
    if (TargetGone()) {
        Finish(State::Killed, false);
        if (m_Busy == 0) Release();
        return;
    }
    m_Position = std::min(position, Duration());
    ++m_Busy;
    // Lowers the count even when a setter or callback throws; otherwise a later Kill would see
    // m_Busy above zero and skip Release.
    struct Leave {
        int& busy;
        ~Leave() { --busy; }
    } leave{m_Busy};
    Seek(m_Position);
    // Duration is asked again after Seek, because a sequence callback may have appended steps and
    // made it longer.
    if (IsActive() && m_Position >= Duration()) Finish(State::Complete, true);
    // The guard is still in scope, so 1 means this is the outermost Advance.
    if (!IsActive() && m_Busy == 1) Release();
}

void Animation::Finish(State how, bool runCallback) {
    m_State = how;
    // The state is already final and the callback moved out before it runs, so a Kill inside it
    // does nothing and it can't run twice. Its captures go when this function returns.
    auto callback = std::move(m_OnComplete);
    m_OnComplete = nullptr;
    if (runCallback && callback) callback();
}

// --- Tween -----------------------------------------------------------------------------

Tween::Tween(Engine& engine, Start start, double seconds)
    : Animation(engine), m_Start(std::move(start)), m_Duration(seconds > 0 ? seconds : 0) {}

std::shared_ptr<Tween> Tween::Custom(Engine& engine, Start start, double seconds) {
    auto t = std::make_shared<Tween>(engine, std::move(start), seconds);
    t->m_LastTime = t->Now();
    engine.Service<TweenDriver>().Add(t);
    return t;
}

std::shared_ptr<Tween> Tween::To(Engine& engine, Getter get, Setter set, float to, double seconds) {
    return Custom(
        engine,
        [get = std::move(get), set = std::move(set), to]() -> Apply {
            float from = get();
            return [set, from, to](float e) { set(from + (to - from) * e); };
        },
        seconds);
}

void Tween::Seek(double position) {
    if (!m_Apply) {
        if (!m_Start) return;
        m_Apply = m_Start();
        // The start function may itself have ended the tween; nothing is written then.
        if (!m_Apply || !IsActive()) return;
    }
    // A zero length would divide 0 by 0, so such a tween goes straight to its end value.
    float t = m_Duration > 0 ? static_cast<float>(position / m_Duration) : 1.0f;
    m_Apply(Evaluate(m_Ease, t));
}

void Tween::Release() {
    m_Start = nullptr;
    m_Apply = nullptr;
}

// --- Sequence --------------------------------------------------------------------------

std::shared_ptr<Sequence> Sequence::Create(Engine& engine) {
    auto s = std::make_shared<Sequence>(engine);
    s->m_LastTime = s->Now();
    engine.Service<TweenDriver>().Add(s);
    return s;
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
    if (!IsActive() || !tween || !tween->IsActive() || tween->m_InSequence || tween.get() == static_cast<Animation*>(this))
        return *this;
    tween->m_InSequence = true; // the driver lets go of it
    tween->m_State = State::Playing;
    tween->m_Position = 0;
    tween->m_Apply = nullptr; // reads its start value when the sequence reaches it
    // A step starts where the total length stands now: a 0.5 tween, a 0.2 interval and a callback
    // start at 0, 0.5 and 0.7.
    m_Steps.push_back({m_Duration, tween->Duration(), tween, nullptr});
    m_Duration += tween->Duration();
    return *this;
}

Sequence& Sequence::AppendInterval(double seconds) {
    if (!IsActive()) return *this;
    double length = seconds > 0 ? seconds : 0;
    m_Steps.push_back({m_Duration, length, nullptr, nullptr});
    m_Duration += length;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (!IsActive()) return *this;
    m_Steps.push_back({m_Duration, 0, nullptr, std::move(callback)});
    return *this;
}

void Sequence::Seek(double position) {
    // Indices, not references: a callback may append steps (the vector may move).
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        if (m_Steps[i].done) continue;
        // This is also what makes an interval wait: the interval itself is done as soon as it is
        // reached, and the step after it has a later start.
        if (position < m_Steps[i].start) break;
        if (auto tween = m_Steps[i].tween) {
            tween->Advance(std::min(position - m_Steps[i].start, m_Steps[i].length));
            if (!tween->IsActive()) m_Steps[i].done = true;
        } else {
            // Marked before the call, so a callback that seeks this sequence again, as Kill(true)
            // does, doesn't run itself a second time.
            m_Steps[i].done = true;
            if (m_Steps[i].callback) {
                // Copied, because appending may reallocate m_Steps and destroy the function while
                // it runs.
                auto callback = m_Steps[i].callback;
                callback();
            }
        }
        if (!IsActive()) return;
        if (!m_Steps[i].done) break; // a tween still running: the next steps wait for it
    }
}

void Sequence::Release() {
    // Ends tweens the sequence never reached, which drops their accessors too; Kill ignores those
    // that have already ended.
    for (auto& s : m_Steps)
        if (s.tween) s.tween->Kill();
    m_Steps.clear();
}

} // namespace velmor::platform
