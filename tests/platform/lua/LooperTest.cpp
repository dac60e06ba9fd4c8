// The looper's beats and the script routines, over frames of the fixed clock.
#include <gmock/gmock.h>

#include "LuaTestSupport.h"
#include "platform/lua/LuaLooper.h"
#include "platform/lua/ScriptRoutines.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using lua::LogLevel;
using lua::LuaValue;

// Drives script listeners and routines by stepping the engine frame by frame, then reads the
// effect back from Lua globals, the captured log or a C++ counter. The constructor puts a looper
// on a scene object, gives it the state and registers the routine functions with that looper as
// their host, so a test can add listeners or start routines at once. Listeners wait for the next
// engine step, while a routine runs up to its first wait as soon as it is started.
class LooperTest : public EngineLuaTest {
protected:
    LooperTest() {
        managers = scene().CreateObject("GameManager");
        looper = managers->AddComponent<lua::LuaLooper>();
        looper->SetLuaState(state);
        lua::RegisterScriptRoutines(state, *looper);
    }
    double Number(const char* expression) { return Eval(expression).AsNumber(); }

    platform::SceneObject* managers = nullptr;
    // One test destroys this component mid-test; the pointer must not be used after that.
    lua::LuaLooper* looper = nullptr;
};

// The fixed listener only counts its steps and stays out of calls, because the number of fixed
// steps need not match the number of frames. That leaves two entries a frame, so 10 frames give
// 20.
TEST_F(LooperTest, BeatsRunEachFrameInUpdateLateFixedOrderWithTheirTimes) {
    Exec(R"(
        calls = {}
        local panel = { name = "panel" }
        UpdateBeat:Add(function(self, dt, unscaled)
          calls[#calls + 1] = "update:" .. self.name
          lastDt, lastUnscaled, runtimeDt = dt, unscaled, LuaRuntime.deltaTime
        end, panel)
        LateUpdateBeat:Add(function() calls[#calls + 1] = "late" end)
        FixedUpdateBeat:Add(function(step) fixedSteps = (fixedSteps or 0) + 1 lastStep = step end)
    )");
    // At scale 1 the scaled and unscaled times could be equal, and swapped arguments would go
    // unnoticed.
    engine->Time().SetTimeScale(0.5);
    engine->StepFrames(10);
    EXPECT_EQ(Number("#calls"), 20);
    EXPECT_THAT(Exec("return calls[1], calls[2], calls[3]"),
                ElementsAre(LuaValue("update:panel"), LuaValue("late"), LuaValue("update:panel")));
    EXPECT_DOUBLE_EQ(Number("lastDt"), engine->Time().FrameTime());
    EXPECT_DOUBLE_EQ(Number("lastUnscaled"), engine->Time().UnscaledFrameTime());
    EXPECT_DOUBLE_EQ(Number("runtimeDt"), engine->Time().FrameTime());
    EXPECT_NE(Number("lastDt"), Number("lastUnscaled"));
    EXPECT_GE(Number("fixedSteps"), 1);
    EXPECT_DOUBLE_EQ(Number("lastStep"), engine->Time().FixedStep());
    EXPECT_DOUBLE_EQ(Number("LuaRuntime.fixedDeltaTime"), engine->Time().FixedStep());
}

// A listener is identified by its function and table together, so Remove needs the same pair that
// Add got. It returns true when it took the pair out and false when there was nothing left to
// remove.
TEST_F(LooperTest, CppAddsAndRemovesPerTableFunctionsWithTheTableAsSelf) {
    Exec("panel = { frames = 0 } function panel.Update(self) self.frames = self.frames + 1 end");
    lua::LuaTable panel = state.GetTable("panel");
    lua::LuaFunction update = panel.GetFunction("Update");
    looper->UpdateEvent().Add(update, panel);
    EXPECT_EQ(looper->UpdateEvent().Count(), 1);
    engine->StepFrames(2);
    EXPECT_EQ(Number("panel.frames"), 2);
    EXPECT_TRUE(looper->UpdateEvent().Remove(update, panel));
    EXPECT_FALSE(looper->UpdateEvent().Remove(update, panel));
    // Two more frames with the count still at 2 show that the removal reached the beat itself and
    // not just the return value.
    engine->StepFrames(2);
    EXPECT_EQ(Number("panel.frames"), 2);
    looper->UpdateEvent().Add(lua::LuaFunction(), panel); // not live: nothing happens
    EXPECT_EQ(looper->UpdateEvent().Count(), 0);
}

// Each run of a adds another listener, which first runs in the following frame. Frame 1 gives "a";
// frame 2 gives "a" and the first "new", while the second "new" waits for frame 3. Declaring b
// before a lets a capture it as an upvalue although it is assigned later.
TEST_F(LooperTest, RemovingAndAddingDuringABeatIsSafe) {
    Exec(R"(
        order = {}
        local b
        local function a() order[#order + 1] = "a" UpdateBeat:Remove(b) UpdateBeat:Add(function() order[#order + 1] = "new" end) end
        b = function() order[#order + 1] = "b" end
        UpdateBeat:Add(a)
        UpdateBeat:Add(b)
    )");
    engine->Step();
    EXPECT_THAT(Exec("return table.concat(order, ',')"), ElementsAre(LuaValue("a"))); // b removed, new not yet
    engine->Step();
    EXPECT_THAT(Exec("return table.concat(order, ',')"), ElementsAre(LuaValue("a,a,new")));
}

TEST_F(LooperTest, AFailingListenerIsReportedAndTheOthersStillRun) {
    Exec(R"(
        UpdateBeat:Add(function() error("panel script broke") end)
        UpdateBeat:Add(function() survivors = (survivors or 0) + 1 end)
    )");
    engine->StepFrames(2);
    EXPECT_EQ(Number("survivors"), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "test:2: panel script broke"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "stack traceback"));
}

// Without true as its second argument, event makes a beat that does not catch listener errors
// itself, so the error gets out to the looper. The global is replaced before the second looper is
// given the state, so that the raw event is already in place.
TEST_F(LooperTest, AnUnsafeBeatErrorIsLoggedAndTheFrameGoesOn) {
    lua::LuaLooper* second = managers->AddComponent<lua::LuaLooper>();
    Exec("UpdateBeat = event('raw') UpdateBeat:Add(function() error('raw failure') end)");
    second->SetLuaState(state);
    engine->Step();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "raw failure"));
}

// Release only queues the reference; the queue is emptied during the next engine step, hence the
// count of 1 before it and 0 after.
TEST_F(LooperTest, ReleasedReferencesAreFreedAfterEachUpdate) {
    Exec("function f() end");
    lua::LuaFunction f = state.GetFunction("f");
    f.Release();
    EXPECT_EQ(state.Core().PendingReleases(), 1u);
    engine->Step();
    EXPECT_EQ(state.Core().PendingReleases(), 0u);
}

// With frames of 0.1 s, step() resumes in frame 1 and step(3) three frames later, in frame 4. The
// 0.25 s wait is not over after 0.1 or 0.2 s, so it ends in the third frame, at 0.3 s, which is
// frame 7. The arguments 1 and 2 passed to start show up as the 3 in "start3".
TEST_F(LooperTest, ScriptRoutinesWaitFramesAndSeconds) {
    engine->Time().SetFrameDuration(0.1);
    // The frame number, as the script sees it; C++ sets it before each frame.
    auto setFrame = [&](int64_t n) { state.SetGlobal("frameNow", LuaValue(n)); };
    setFrame(0);
    Exec(R"(
        marks = {}
        local function mark(tag) marks[#marks + 1] = tag .. "@" .. frameNow end
        co = coroutine.start(function(a, b)
          mark("start" .. (a + b))
          coroutine.step()
          mark("step")
          coroutine.step(3)
          mark("step3")
          coroutine.wait(0.25)
          mark("wait")
        end, 1, 2)
    )");
    EXPECT_THAT(Exec("return table.concat(marks, ' ')"), ElementsAre(LuaValue("start3@0"))); // first step at once
    for (int i = 0; i < 10; ++i) {
        // Set before Step, when the frame count still has the previous frame's number, hence the +
        // 1.
        setFrame(engine->Time().FrameCount() + 1);
        engine->Step();
    }
    EXPECT_THAT(Exec("return table.concat(marks, ' ')"), ElementsAre(LuaValue("start3@0 step@1 step3@4 wait@7")));
    EXPECT_EQ(Eval("coroutine.status(co)").AsString(), "dead");
}

// The two routines add 1 and 10, so a wrong total tells which of them resumed. One is stopped by
// the script; the other is still waiting when its host is destroyed, and 10 frames would be ample
// for its 0.05 s.
TEST_F(LooperTest, StoppedRoutinesAndRoutinesOfADestroyedHostNeverResume) {
    Exec(R"(
        resumed = 0
        stopped = coroutine.start(function() coroutine.step() resumed = resumed + 1 end)
        coroutine.stop(stopped)
        dropped = coroutine.start(function() coroutine.wait(0.05) resumed = resumed + 10 end)
    )");
    scene().DestroyImmediate(looper);
    engine->StepFrames(10);
    EXPECT_EQ(Number("resumed"), 0);
    // A new wait fails inside its routine, which reports it.
    Exec("coroutine.start(function() coroutine.step() end)");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the routine host has been destroyed"));
}

// Both routines resume in the same frame, and the one started first fails there. The other needs
// three frames, so a count of 3 after five shows it ran to its end.
TEST_F(LooperTest, AFailingRoutineIsLoggedAndOnlyItEnds) {
    Exec(R"(
        good = 0
        coroutine.start(function() coroutine.step() error("routine broke") end)
        coroutine.start(function() for i = 1, 3 do coroutine.step() good = good + 1 end end)
    )");
    engine->StepFrames(5);
    EXPECT_EQ(Number("good"), 3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "routine broke"));
    EXPECT_NE(ErrorOf("coroutine.wait(1)"), ""); // not inside a coroutine
}

// Global because a lua_CFunction is a plain function pointer and cannot capture the fixture.
// Counting in C++ also keeps the number readable once the state is disposed, when a Lua global no
// longer is.
int g_Beats = 0;
int CountBeat(lua_State*) {
    ++g_Beats;
    return 0;
}

TEST_F(LooperTest, ALooperOfADisposedStateDoesNothing) {
    g_Beats = 0;
    lua_register(state.Core().L, "countBeat", &CountBeat);
    Exec("UpdateBeat:Add(countBeat) LateUpdateBeat:Add(countBeat) FixedUpdateBeat:Add(countBeat)");
    engine->Step();
    const int beforeDispose = g_Beats;
    // One step is sure to bring the update and late beats, but perhaps no fixed one, so at least
    // 2. Without this check the test would pass even if the listeners had never been called.
    ASSERT_GE(beforeDispose, 2) << "the listeners are called while the state is open";
    log.lines.clear();
    int engineEntries = 0;
    auto watch = engine->Log().AddListener([&](const std::string&, const std::string&, platform::LogType) { ++engineEntries; });
    state.Dispose();
    engine->StepFrames(3);
    // The listener captures a local by reference, so it is removed before that local goes out of
    // scope.
    engine->Log().RemoveListener(watch);
    EXPECT_EQ(g_Beats, beforeDispose) << "no beat reaches a disposed state";
    // The message reads front() only when the check fails, and then there is at least one line.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().second;
    EXPECT_EQ(engineEntries, 0) << "and nothing is reported";
}

} // namespace
} // namespace velmor::test
