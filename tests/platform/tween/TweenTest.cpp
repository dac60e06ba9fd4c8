// Tweens and sequences on the fixed clock. Frames last 1/64 s so every time below is exact.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tween/Shortcuts.h"
#include "platform/tween/TweenDriver.h"
#include "support/EngineFixture.h"

namespace velmor::platform {
namespace {

// A power of two is represented exactly in binary, so adding up frames brings no rounding: 16
// frames are exactly 0.25 s and 64 exactly 1 s. With 1/60 the checks on the precise frame of
// completion could be off by one.
constexpr double kFrame = 1.0 / 64;

class TweenTest : public test::EngineTest {
protected:
    TweenTest() {
        engine->Time().SetFrameDuration(kFrame);
        engine->Step(); // the first frame counts no time; from here each frame is kFrame
    }
    void Frames(int n) { engine->StepFrames(n); }
    SceneObject* Make(const char* name) { return scene().CreateObject(name); }
};

TEST_F(TweenTest, LocalMoveXFollowsTheDefaultCurveAndLandsOnTheTarget) {
    SceneObject* o = Make("box");
    o->SetLocalPosition({10, 5, 1});
    auto t = LocalMoveX(*o, 110, 1.0);
    bool completed = false;
    t->OnComplete([&] { completed = true; });

    Frames(16); // a quarter of the way in time
    // OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, so x is about 53.75 here.
    EXPECT_NEAR(o->LocalPosition().x, 10 + 100 * Evaluate(Ease::OutQuad, 0.25f), 1e-4);
    EXPECT_EQ(o->LocalPosition().y, 5);
    EXPECT_EQ(o->LocalPosition().z, 1);
    // This makes 63 frames, one short of the full second, so the tween must still be running. The
    // next frame completes it.
    Frames(47);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(t->IsPlaying());
    Frames(1);
    EXPECT_EQ(o->LocalPosition().x, 110);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(t->IsComplete());
    // The driver lets go of a finished tween even though the test still holds a pointer to it.
    EXPECT_EQ(engine->Service<TweenDriver>().PlayingCount(), 0u);
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStartsAndEaseCanBeChosen) {
    float v = 0;
    auto t = Tween::To(*engine, [&] { return v; }, [&](float x) { v = x; }, 8, 0.5);
    t->SetEase(Ease::Linear);
    v = 4; // changed after creation, before its first frame
    Frames(16);
    EXPECT_FLOAT_EQ(v, 6); // halfway from 4 to 8
    Frames(16);
    EXPECT_FLOAT_EQ(v, 8);
}

TEST_F(TweenTest, ScaledTimeStopsWithTheTimeScaleAndUnscaledTimeDoesNot) {
    float scaled = 0, unscaled = 0;
    auto a = Tween::To(*engine, [&] { return scaled; }, [&](float x) { scaled = x; }, 1, 0.5);
    auto b = Tween::To(*engine, [&] { return unscaled; }, [&](float x) { unscaled = x; }, 1, 0.5);
    a->SetEase(Ease::Linear);
    b->SetEase(Ease::Linear).SetUnscaledTime(true);
    engine->Time().SetTimeScale(0);
    Frames(16);
    EXPECT_EQ(scaled, 0);
    // 16 frames are 0.25 s of real time, half of the 0.5 s duration, while the scaled tween has
    // received no time at all.
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    engine->Time().SetTimeScale(2);
    // 8 frames are 0.125 s. At scale 2 the scaled tween gets 0.25 s, which is half its duration.
    // The unscaled one has now had 0.375 s of 0.5 s, hence 0.75.
    Frames(8);
    EXPECT_FLOAT_EQ(scaled, 0.5f);
    EXPECT_FLOAT_EQ(unscaled, 0.75f);
}

TEST_F(TweenTest, SequenceRunsTweensWaitsAndCallbacksOnTime) {
    SceneObject* o = Make("panel");
    std::vector<std::string> trace;
    auto seq = Sequence::Create(*engine);
    seq->Append(LocalMoveX(*o, 100, 0.5))
        .AppendCallback([&] { trace.push_back("A@" + std::to_string(engine->Time().FrameCount())); })
        .AppendInterval(0.25)
        .AppendCallback([&] { trace.push_back("B@" + std::to_string(engine->Time().FrameCount())); })
        .Append(LocalMoveX(*o, 60, 0.25));
    seq->OnComplete([&] { trace.push_back("done@" + std::to_string(engine->Time().FrameCount())); });
    // 0.5 + 0.25 + 0.25 s; callbacks take no time.
    EXPECT_DOUBLE_EQ(seq->Duration(), 1.0);

    // The frame numbers in the trace are one higher than the frames stepped here, because the
    // fixture's constructor has already run one. The callback at 0.5 s falls on frame 32 + 1 = 33,
    // the one at 0.75 s on 49 and the end on 65.
    Frames(31);
    EXPECT_LT(o->LocalPosition().x, 100);
    EXPECT_TRUE(trace.empty());
    Frames(1); // 0.5 s: the first tween ends, then the callback at the same moment
    EXPECT_EQ(o->LocalPosition().x, 100);
    EXPECT_EQ(trace, (std::vector<std::string>{"A@33"}));
    Frames(16); // the wait ends at 0.75 s
    EXPECT_EQ(trace, (std::vector<std::string>{"A@33", "B@49"}));
    EXPECT_EQ(o->LocalPosition().x, 100); // the second tween starts from where the first ended
    Frames(8);
    // OutQuad at 0.5 is 0.75, so x has gone 30 of the 40 units from 100 down to 60.
    EXPECT_NEAR(o->LocalPosition().x, 100 - 40 * Evaluate(Ease::OutQuad, 0.5f), 1e-4);
    Frames(8);
    EXPECT_EQ(o->LocalPosition().x, 60);
    EXPECT_EQ(trace, (std::vector<std::string>{"A@33", "B@49", "done@65"}));
    EXPECT_TRUE(seq->IsComplete());
}

TEST_F(TweenTest, KilledSequenceStopsWhereItIsAndKillWithCompleteJumpsToTheEnd) {
    SceneObject* o = Make("a");
    int calls = 0;
    auto seq = Sequence::Create(*engine);
    seq->Append(LocalMoveX(*o, 100, 0.5)).AppendCallback([&] { ++calls; }).Append(LocalMoveX(*o, 0, 0.5));
    Frames(16);
    float where = o->LocalPosition().x;
    // Without an argument Kill leaves the object where it is and drops the steps still to come.
    // The 64 frames that follow would have been enough to finish the whole sequence.
    seq->Kill();
    Frames(64);
    EXPECT_EQ(o->LocalPosition().x, where);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(seq->GetState(), Animation::State::Killed);

    auto seq2 = Sequence::Create(*engine);
    bool done = false;
    seq2->Append(LocalMoveX(*o, 100, 0.5)).AppendCallback([&] { ++calls; }).Append(LocalMoveX(*o, 30, 0.5));
    seq2->OnComplete([&] { done = true; });
    // Killed before any frame has run, the sequence still carries out its steps: the callback runs
    // once, the last tween's target is reached and OnComplete fires. The counter was still 0 after
    // the first sequence, so the 1 comes from this one.
    seq2->Kill(true);
    EXPECT_EQ(o->LocalPosition().x, 30);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(done);
}

TEST_F(TweenTest, PausedTimeIsNotCounted) {
    float v = 0;
    auto t = Tween::To(*engine, [&] { return v; }, [&](float x) { v = x; }, 1, 1.0);
    t->SetEase(Ease::Linear);
    Frames(16);
    t->Pause();
    // 100 frames are longer than the whole tween, so it would have finished if paused time
    // counted.
    Frames(100);
    EXPECT_FLOAT_EQ(v, 0.25f);
    t->Play();
    Frames(16);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST_F(TweenTest, TweenOfADestroyedObjectEndsQuietly) {
    SceneObject* o = Make("gone");
    SceneObject* other = Make("stays");
    auto t = LocalMoveX(*o, 100, 1.0);
    auto u = LocalScale(*other, {2, 2, 2}, 0.5);
    bool completed = false;
    t->OnComplete([&] { completed = true; });
    auto seq = Sequence::Create(*engine);
    int after = 0;
    SceneObject* inner = Make("inner");
    seq->Append(LocalMoveX(*inner, 5, 0.25)).AppendCallback([&] { ++after; });
    // A few frames first, so that the objects are destroyed while their tweens are under way and
    // not before they start.
    Frames(4);
    scene().DestroyImmediate(o);
    scene().DestroyImmediate(inner);
    Frames(64);
    EXPECT_FALSE(completed);
    EXPECT_EQ(t->GetState(), Animation::State::Killed);
    EXPECT_EQ(other->LocalScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(after, 1); // the sequence goes on past the tween that ended
    EXPECT_TRUE(seq->IsComplete());
}

TEST_F(TweenTest, ThrowingSetterIsLoggedAndKillsOnlyThatTween) {
    std::vector<std::string> exceptions;
    engine->Log().AddListener([&](const std::string& m, const std::string&, LogType type) {
        if (type == LogType::Exception) exceptions.push_back(m);
    });
    float ok = 0;
    // The setter throws only above 0, so writing the start value would not trip it. A single
    // logged message after 16 frames shows that the setter is not called again once it has thrown.
    auto bad = Tween::To(*engine, [] { return 0.0f; }, [](float x) { if (x > 0) throw std::runtime_error("setter broke"); }, 1, 1);
    auto good = Tween::To(*engine, [&] { return ok; }, [&](float x) { ok = x; }, 1, 0.25);
    Frames(16);
    EXPECT_EQ(exceptions, (std::vector<std::string>{"setter broke"}));
    EXPECT_EQ(bad->GetState(), Animation::State::Killed);
    EXPECT_EQ(ok, 1);
}

TEST_F(TweenTest, CapturedValuesAreReleasedWhenTheTweenEnds) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    // The getter, the setter and the completion callback each hold a copy of the pointer. After
    // held.reset() the tween alone keeps the value alive, so the weak pointer shows when it drops
    // its functions. Dropping them also breaks the cycle that arises when a callback captures its
    // own tween.
    auto t = Tween::To(*engine, [held] { return 0.0f; }, [held](float) {}, 1, 0.25);
    t->OnComplete([held] {});
    held.reset();
    EXPECT_FALSE(watch.expired());
    Frames(16);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_TRUE(watch.expired()); // t itself is still held here; what it captured is not
}

TEST_F(TweenTest, KillTweensOfATarget) {
    SceneObject* o = Make("o");
    auto a = LocalMoveX(*o, 10, 1);
    auto b = LocalScale(*o, {3, 3, 3}, 1);
    float v = 0;
    auto c = Tween::To(*engine, [&] { return v; }, [&](float x) { v = x; }, 1, 0.25);
    // The shortcuts tie their tweens to the object, so both are found and, with true, brought to
    // their end values. The plain Tween::To has no such target and keeps playing.
    EXPECT_EQ(engine->Service<TweenDriver>().KillTweensOf(o, true), 2);
    EXPECT_EQ(o->LocalPosition().x, 10);
    EXPECT_EQ(o->LocalScale(), (Vec3{3, 3, 3}));
    EXPECT_TRUE(c->IsPlaying());
}

TEST_F(TweenTest, CallbackMayKillItsOwnSequenceOrStartNewTweens) {
    float v = 0;
    std::shared_ptr<Sequence> seq = Sequence::Create(*engine);
    std::shared_ptr<Tween> started;
    // Both callbacks sit at time 0 and fall due in the same frame. The sequence therefore has to
    // check for a kill between steps, and the driver has to accept a new tween while it is
    // advancing the others.
    seq->AppendCallback([&] {
           started = Tween::To(*engine, [&] { return v; }, [&](float x) { v = x; }, 1, 0.25);
           seq->Kill();
       })
        .AppendCallback([] { FAIL() << "ran after its sequence was killed"; });
    Frames(1);
    EXPECT_EQ(seq->GetState(), Animation::State::Killed);
    Frames(16);
    EXPECT_EQ(v, 1);
}

} // namespace
} // namespace velmor::platform

namespace velmor::platform {
namespace {

// Tweens advance after the per-frame hooks and before routines resume.
class Watcher : public Component {
public:
    // Only references are kept, so the trace and the value must stay alive for as long as frames
    // run with this component.
    Watcher(std::vector<std::string>& t, float& v) : trace(t), value(v) {}
    std::vector<std::string>& trace;
    float& value;

protected:
    void OnUpdate() override { trace.push_back("update sees " + std::to_string(static_cast<int>(value))); }
    void OnStart() override {
        // The pointer is passed as a parameter, not captured. A coroutine copies its parameters
        // into its own frame, but captures live in the lambda object, a temporary that is gone
        // before the routine first resumes.
        StartRoutine([](Watcher* w) -> Routine {
            for (;;) {
                co_await NextFrame{};
                w->trace.push_back("routine sees " + std::to_string(static_cast<int>(w->value)));
            }
        }(this));
    }
};

TEST_F(TweenTest, TweensAdvanceBetweenTheUpdatesAndTheRoutines) {
    float v = 0;
    std::vector<std::string> trace;
    Make("w")->AddComponent<Watcher>(trace, v);
    // This frame gets the component started, so that its routine is already waiting when the
    // measured frame comes. What it traced is then thrown away.
    engine->Step();
    trace.clear();
    // 64 units in 64 linear frames make one whole unit per frame, so the step between the update's
    // 0 and the routine's 1 is the tween's advance.
    auto t = Tween::To(*engine, [&] { return v; }, [&](float x) { v = x; }, 64, 1.0);
    t->SetEase(Ease::Linear);
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"update sees 0", "routine sees 1"}));
}

} // namespace
} // namespace velmor::platform
