// Routines: first step inside the start call, waits of each kind, and their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

// Adds nothing to Component. It gives routines an owner whose being active, enabled or destroyed
// decides how long they live.
class Host : public Component {};

// Never ends by itself, so `steps` equals one for the start call plus one for each frame that
// resumed it. It keeps a reference, so the counter must outlive the last resumption.
Routine CountFrames(int& steps) {
    for (;;) {
        ++steps;
        co_await NextFrame{};
    }
}

// Leaves `at` untouched until the wait is over, so a negative start value tells "still waiting"
// from any real time.
Routine WaitThenSet(double seconds, double& at, Engine& e) {
    co_await WaitSeconds{seconds};
    at = e.Time().Time();
}

// Writes 1 within the start call and 2 a frame later. The parent's 0 and 3 around them show when
// control goes in and comes back.
Routine Child(std::vector<int>& trace) {
    trace.push_back(1);
    co_await NextFrame{};
    trace.push_back(2);
}

Routine Parent(std::vector<int>& trace) {
    trace.push_back(0);
    co_await Child(trace);
    trace.push_back(3);
}

// Ends without ever suspending, so its parent can go on at once.
Routine Instant(std::vector<int>& trace) {
    trace.push_back(1);
    co_return;
}

Routine ParentOfInstant(std::vector<int>& trace) {
    co_await Instant(trace);
    trace.push_back(2);
}

// The condition refers to the caller's variable and does not copy it, so a test can flip the flag
// between frames.
Routine WaitFlag(const bool& flag, bool& resumed) {
    co_await WaitUntil{[&flag] { return flag; }};
    resumed = true;
}

// Waits first, so the exception comes out while the engine resumes the routine in a frame and not
// inside StartRoutine.
Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
}

class RoutineTest : public EngineTest {
protected:
    // Initialised after the base fixture, whose scene it needs.
    Host* host = scene().CreateObject("host")->AddComponent<Host>();
};

TEST_F(RoutineTest, FirstStepRunsInsideStartCall) {
    int steps = 0;
    RoutineHandle h = host->StartRoutine(CountFrames(steps));
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(h.IsDone());
    engine->StepFrames(3);
    // One step from the start call and three from the frames.
    EXPECT_EQ(steps, 4);
}

TEST_F(RoutineTest, RoutineStartedInAFrameWaitsForTheNextOne) {
    int steps = 0;
    engine->PostInput([&] { host->StartRoutine(CountFrames(steps)); });
    engine->Step();
    EXPECT_EQ(steps, 1) << "a one-frame wait begun this frame must not resume in this frame";
    engine->Step();
    EXPECT_EQ(steps, 2);
}

TEST_F(RoutineTest, WaitSecondsFollowsTheClock) {
    engine->Time().SetFrameDuration(0.1);
    engine->Step(); // first frame has zero frame time
    double at = -1;
    host->StartRoutine(WaitThenSet(1.0, at, *engine));
    // Time is 0 when the wait begins, so nine frames of 0.1 reach 0.9 and the tenth reaches 1.0.
    engine->StepFrames(9);
    EXPECT_EQ(at, -1);
    engine->Step();
    EXPECT_NEAR(at, 1.0, 1e-9);
}

TEST_F(RoutineTest, WaitSecondsUsesScaledTime) {
    engine->Time().SetFrameDuration(0.1);
    // Each frame now adds 0.1 * 0.5 = 0.05 scaled seconds: 19 frames give 0.95, and the twentieth
    // ends the wait. Unscaled time would end it after ten.
    engine->Time().SetTimeScale(0.5);
    engine->Step();
    double at = -1;
    host->StartRoutine(WaitThenSet(1.0, at, *engine));
    engine->StepFrames(19);
    EXPECT_EQ(at, -1);
    engine->Step();
    EXPECT_GT(at, 0);
}

TEST_F(RoutineTest, AwaitingARoutineResumesWhenItEnds) {
    std::vector<int> trace;
    host->StartRoutine(Parent(trace));
    EXPECT_EQ(trace, (std::vector<int>{0, 1}));
    engine->Step();
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 2, 3}));

    std::vector<int> instant;
    auto h = host->StartRoutine(ParentOfInstant(instant));
    EXPECT_EQ(instant, (std::vector<int>{1, 2})) << "a child that ends in its first step does not cost a frame";
    EXPECT_TRUE(h.IsDone());
}

TEST_F(RoutineTest, WaitUntilChecksOncePerFrame) {
    bool flag = false, resumed = false;
    host->StartRoutine(WaitFlag(flag, resumed));
    // Three checks find the flag false; the one in the next Step finds it true and resumes the
    // routine in that same frame.
    engine->StepFrames(3);
    EXPECT_FALSE(resumed);
    flag = true;
    engine->Step();
    EXPECT_TRUE(resumed);
}

TEST_F(RoutineTest, DestroyingOrDeactivatingStopsRoutines) {
    int steps = 0;
    RoutineHandle h = host->StartRoutine(CountFrames(steps));
    host->Owner().SetActive(false);
    // Deactivating ends the routine at once, without a frame. Activating the object again does not
    // bring it back, so `steps` keeps the 1 from the start call.
    EXPECT_TRUE(h.IsDone());
    host->Owner().SetActive(true);
    engine->StepFrames(2);
    EXPECT_EQ(steps, 1);

    auto* other = scene().CreateObject("other")->AddComponent<Host>();
    int otherSteps = 0;
    RoutineHandle h2 = other->StartRoutine(CountFrames(otherSteps));
    scene().DestroyImmediate(other);
    engine->StepFrames(2);
    // The handle may still be asked after the component it came from is gone.
    EXPECT_TRUE(h2.IsDone());
    EXPECT_EQ(otherSteps, 1);
}

TEST_F(RoutineTest, DisablingTheComponentKeepsItsRoutines) {
    int steps = 0;
    host->StartRoutine(CountFrames(steps));
    host->SetEnabled(false);
    engine->StepFrames(2);
    // One step at the start and two from frames run while disabled: only deactivation or
    // destruction stops a routine, not SetEnabled.
    EXPECT_EQ(steps, 3);
}

TEST_F(RoutineTest, StopAllAndStartOnInactiveObject) {
    int a = 0, b = 0;
    host->StartRoutine(CountFrames(a));
    host->StartRoutine(CountFrames(b));
    EXPECT_EQ(host->RunningRoutineCount(), 2u);
    host->StopAllRoutines();
    engine->StepFrames(2);
    // Each routine took only its first step before the stop, hence 1 + 1.
    EXPECT_EQ(a + b, 2);
    engine->Log().SetConsoleEnabled(false);
    host->Owner().SetActive(false);
    int c = 0;
    // On an inactive object the handle comes back already done and the body is never entered, so
    // not even the first step counts.
    EXPECT_TRUE(host->StartRoutine(CountFrames(c)).IsDone());
    EXPECT_EQ(c, 0);
}

TEST_F(RoutineTest, ExceptionEndsOnlyThatRoutine) {
    engine->Log().SetConsoleEnabled(false);
    // Room for more entries than expected, so a size of 1 below shows that the exception was
    // logged exactly once.
    engine->Log().SetHistoryLimit(4);
    int steps = 0;
    host->StartRoutine(CountFrames(steps));
    RoutineHandle bad = host->StartRoutine(Throws());
    engine->StepFrames(2);
    EXPECT_TRUE(bad.IsDone());
    EXPECT_EQ(steps, 3);
    ASSERT_EQ(engine->Log().History().size(), 1u);
    EXPECT_EQ(engine->Log().History()[0].message, "routine failed");
}

TEST_F(RoutineTest, RoutineThatDestroysItsOwnComponentEndsSafely) {
    // The component is passed as a parameter, not captured, so the pointer is kept in the
    // routine's frame and does not depend on the closure.
    auto killer = [](Component* self) -> Routine {
        co_await NextFrame{};
        // Destroys the owner while this routine is still running. Control must come back here and
        // reach the next wait, after which the routine is never resumed. `host` dangles from then
        // on, so the test uses only the handle.
        self->Owner().GetScene().DestroyImmediate(&self->Owner());
        co_await NextFrame{};
        ADD_FAILURE() << "must not resume after its component died";
    };
    RoutineHandle h = host->StartRoutine(killer(host));
    engine->StepFrames(3);
    EXPECT_TRUE(h.IsDone());
}

TEST_F(RoutineTest, InvokeRepeatingAndCancel) {
    engine->Time().SetFrameDuration(0.25);
    engine->Step();
    int calls = 0;
    host->DefineMethod("Tick", [&] { ++calls; });
    host->InvokeRepeating("Tick", 0.5, 1.0); // at t = 0.5, 1.5, 2.5 ...
    // The first Step had zero frame time, so these two frames reach t = 0.5 and the first call.
    engine->StepFrames(2);
    EXPECT_EQ(calls, 1);
    // Four more frames reach t = 1.5, the second call.
    engine->StepFrames(4);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(host->IsInvoking("Tick"));
    host->CancelInvoke("Tick");
    // Eight frames cover two more seconds, up to t = 3.5, so the calls due at 2.5 and 3.5 would
    // show if the cancel had failed.
    engine->StepFrames(8);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(host->IsInvoking());
}

} // namespace

namespace {
// A called method that redefines itself: the running one stays alive until it returns, and
// the next call reaches the new one.
TEST_F(RoutineTest, AnInvokedMethodMayRedefineItself) {
    std::vector<std::string> seen;
    auto tag = std::make_shared<std::string>("first");
    // Takes `tag` by value, so the method owns a share of the string. Redefining "Tick" from
    // inside replaces this very callable, and destroying it at that moment would leave the read of
    // `tag` below dangling.
    host->DefineMethod("Tick", [&, tag] {
        host->DefineMethod("Tick", [&] { seen.push_back("second"); });
        seen.push_back(*tag); // the captures of the method that is running
    });
    host->Invoke("Tick", 0);
    // Drops the test's own share. From here only the method's captures keep the string alive, so
    // nothing else can hide a method freed too early.
    tag.reset();
    engine->StepFrames(2);
    EXPECT_TRUE(host->CallMethod("Tick"));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}
} // namespace
