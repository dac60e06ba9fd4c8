#pragma once
// Tweens and sequences: values that move over time, driven once per frame by the engine's
// TweenDriver (see TweenDriver.h for where in the frame).
//
//   auto t = Tween::To(engine, [&] { return x; }, [&](float v) { x = v; }, 10.0f, 0.5);
//   t->SetEase(Ease::OutBack).OnComplete([] { ... });
//   auto s = Sequence::Create(engine);
//   s->Append(t).AppendInterval(0.2).AppendCallback([] { ... });
//
// Everything plays from the frame it is created in: its clock starts at the engine time of
// its creation, so a tween of d seconds created at time T ends in the first frame at or
// after T + d. A tween reads its start value when it starts (for a tween inside a sequence:
// when the sequence reaches it). Scaled time by default; SetUnscaledTime follows the
// unscaled clock instead (tweens that must run while the game is paused).
//
// Ownership: the driver keeps a playing animation alive until it completes or is killed;
// callers may keep a shared_ptr to ask about it or to kill it. The complete callback and the
// value accessors are dropped when the animation ends, so values they capture are released.
// A target (SetTarget) makes the animation end quietly, with no further setter call and no
// complete callback, once that object is destroyed; the shortcuts set it for you.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/tween/Easing.h"

namespace velmor::platform {

class Engine;
class Sequence;
class TweenDriver;

class Animation : public std::enable_shared_from_this<Animation> {
public:
    enum class State { Playing, Paused, Complete, Killed };

    virtual ~Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    State GetState() const { return m_State; }
    bool IsPlaying() const { return m_State == State::Playing; }
    bool IsComplete() const { return m_State == State::Complete; }
    // Playing or paused: not yet complete or killed.
    bool IsActive() const { return m_State == State::Playing || m_State == State::Paused; }

    // Resumes a paused animation (its clock restarts from now: paused time is not counted).
    void Play();
    void Pause();
    // Stops it for good. complete = true first jumps to the end (final values, remaining
    // callbacks) and runs the complete callback. Safe to repeat; no effect once ended.
    void Kill(bool complete = false);

    Animation& SetUnscaledTime(bool unscaled);
    bool UsesUnscaledTime() const { return m_Unscaled; }
    Animation& OnComplete(std::function<void()> callback);
    Animation& SetTarget(Ref<Object> target);
    Object* Target() const { return m_Target.Get(); }

    // Length in seconds, and the seconds played so far.
    virtual double Duration() const = 0;
    double Elapsed() const { return m_Position; }

protected:
    explicit Animation(Engine& engine);

    // Moves to `position` (seconds from the start, 0..Duration); called with growing values.
    virtual void Seek(double position) = 0;
    // Drops what the subclass holds of callers' values (accessors, callbacks).
    virtual void Release() {}
    bool TargetGone() const { return m_HasTarget && !m_Target; }
    // The clock this animation follows, and its reading at the last frame.
    double Now() const;
    double m_LastTime = 0;

private:
    friend class TweenDriver;
    friend class Sequence;

    // One frame of the driver: advances to the clock's current time. Returns false once ended.
    bool Tick(double now);
    // Seeks and completes when the end is reached; the target check included.
    void Advance(double position);
    void Finish(State how, bool runCallback);

    Engine& m_Engine;
    State m_State = State::Playing;
    bool m_Unscaled = false;
    bool m_HasTarget = false;
    bool m_InSequence = false;
    Ref<Object> m_Target;
    double m_Position = 0;
    int m_Busy = 0; // inside Seek: accessors are released only once it returns
    std::function<void()> m_OnComplete;
};

// A float moved from its value at the start to `to`, through a getter and a setter.
class Tween : public Animation {
public:
    using Getter = std::function<float()>;
    using Setter = std::function<void(float)>;
    // Several values at once (a position, a scale): `start` reads them when the tween starts
    // and returns the function that writes them for an eased fraction (0 at the start
    // value, 1 at the target; curves may overshoot).
    using Apply = std::function<void(float eased)>;
    using Start = std::function<Apply()>;

    static std::shared_ptr<Tween> To(Engine& engine, Getter get, Setter set, float to, double seconds);
    static std::shared_ptr<Tween> Custom(Engine& engine, Start start, double seconds);

    Tween& SetEase(Ease ease) { m_Ease = ease; return *this; }
    Ease GetEase() const { return m_Ease; }
    double Duration() const override { return m_Duration; }

    Tween(Engine& engine, Start start, double seconds);

protected:
    void Seek(double position) override;
    void Release() override;

private:
    friend class Sequence;
    Start m_Start;
    Apply m_Apply;
    double m_Duration;
    Ease m_Ease = kDefaultEase;
};

// Steps played one after another: tweens, waits and callbacks. An appended tween is taken
// over by the sequence (it no longer plays on its own) and starts when the sequence reaches
// it. A tween whose target was destroyed ends quietly and the sequence goes on.
class Sequence : public Animation {
public:
    static std::shared_ptr<Sequence> Create(Engine& engine);

    // Appending to a sequence that has ended, or a tween that has ended or belongs to
    // another sequence, does nothing.
    Sequence& Append(const std::shared_ptr<Tween>& tween);
    Sequence& AppendInterval(double seconds);
    Sequence& AppendCallback(std::function<void()> callback);

    double Duration() const override { return m_Duration; }

    explicit Sequence(Engine& engine) : Animation(engine) {}

protected:
    void Seek(double position) override;
    void Release() override;

private:
    struct Step {
        double start;
        double length;
        std::shared_ptr<Tween> tween;
        std::function<void()> callback;
        bool done = false;
    };
    std::vector<Step> m_Steps;
    double m_Duration = 0;
};

} // namespace velmor::platform
