// Hook order, first-enabled once, activation and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

// The tests here run a scene frame by frame and compare the order in which component hooks and
// routines append strings to one global trace. Recorder writes its tag and the hook's name, the
// two routines write their own marks, and each test then checks the whole list, its last entries
// or a count. As the trace is shared by all objects and tests, the fixture empties it in SetUp,
// and a test that cares about just one phase empties it again right before that phase. The
// fixture's engine moves on solely when a test steps it, so hooks that appear without a step ran
// inside the call itself.
std::vector<std::string> g_Trace;

class Recorder : public Component {
public:
    explicit Recorder(std::string tag = "c") : m_Tag(std::move(tag)) {}
    // Runs inside OnUpdate after the entry is written, so a callback that destroys the object or
    // throws still leaves "update" in the trace.
    std::function<void()> onUpdate;

protected:
    void Add(const char* hook) { g_Trace.push_back(m_Tag + "." + hook); }
    void OnCreate() override { Add("create"); }
    void OnEnable() override { Add("enable"); }
    void OnStart() override { Add("start"); }
    void OnUpdate() override {
        Add("update");
        if (onUpdate) onUpdate();
    }
    void OnLateUpdate() override { Add("late"); }
    void OnFixedUpdate() override { Add("fixed"); }
    void OnDisable() override { Add("disable"); }
    void OnDestroy() override { Add("destroy"); }
    void OnApplicationPause(bool p) override { Add(p ? "pause" : "resume"); }

private:
    std::string m_Tag;
};

// The part before the first co_await runs inside StartRoutine, so the first mark is written before
// the caller steps the engine. Both pointers are kept across the wait without a copy of the text,
// so callers must pass strings that outlive the routine, such as literals.
Routine Record(const char* first, const char* afterFrame) {
    g_Trace.push_back(first);
    co_await NextFrame{};
    g_Trace.push_back(afterFrame);
}

Routine RecordEnd() {
    co_await EndOfFrame{};
    g_Trace.push_back("routine.endOfFrame");
}

class LifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        g_Trace.clear();
        engine->Time().SetFrameDuration(0.02); // one fixed step per frame
    }
};

TEST_F(LifecycleTest, CreationAndEnableRunInsideAddComponent) {
    auto* o = scene().CreateObject("o");
    o->AddComponent<Recorder>();
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"c.create", "c.enable"}));
}

TEST_F(LifecycleTest, FrameRunsHooksInDocumentedOrder) {
    auto* o = scene().CreateObject("o");
    auto* r = o->AddComponent<Recorder>();
    engine->Step(); // frame 1 has zero frame time: no fixed step yet
    // Drops the creation, enabling, start and update entries of frame 1, leaving a trace that
    // holds the second frame and the routine started just before it.
    g_Trace.clear();
    engine->PostInput([] { g_Trace.push_back("input"); });
    // "routine.first" leads the expected list because it is written here, ahead of the step.
    // RecordEnd writes nothing until its wait for the end of the frame is over.
    r->StartRoutine(Record("routine.first", "routine.nextFrame"));
    r->StartRoutine(RecordEnd());
    // Destroy is asked for in the middle of the frame, yet the late update and the end-of-frame
    // routine still run. The disable and destroy hooks come last, which shows that the removal
    // waits until the frame's other work is done.
    r->onUpdate = [&] { scene().Destroy(o); };
    engine->Step();
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"routine.first", "c.fixed", "input", "c.update", "routine.nextFrame",
                                                 "c.late", "routine.endOfFrame", "c.disable", "c.destroy"}));
}

TEST_F(LifecycleTest, FirstEnabledRunsOnceBeforeFirstUpdate) {
    auto* r = scene().CreateObject("o")->AddComponent<Recorder>();
    engine->StepFrames(3);
    // Turning the component off and on again adds one disable and a second enable, the first
    // enable being the one from AddComponent. The start hook already ran in the first of the three
    // frames and must not run again.
    r->SetEnabled(false);
    r->SetEnabled(true);
    engine->Step();
    EXPECT_EQ(std::count(g_Trace.begin(), g_Trace.end(), "c.start"), 1);
    auto firstUpdate = std::find(g_Trace.begin(), g_Trace.end(), "c.update");
    EXPECT_LT(std::find(g_Trace.begin(), g_Trace.end(), "c.start"), firstUpdate);
    EXPECT_EQ(std::count(g_Trace.begin(), g_Trace.end(), "c.disable"), 1);
    EXPECT_EQ(std::count(g_Trace.begin(), g_Trace.end(), "c.enable"), 2);
}

TEST_F(LifecycleTest, InactiveObjectDefersCreationUntilActivated) {
    auto* parent = scene().CreateObject("parent");
    // The parent must be inactive before the child gets its component, or create and enable would
    // run at once inside AddComponent. Stepping a frame does not trigger them either; they run
    // inside the later SetActive(true) on the parent.
    parent->SetActive(false);
    auto* child = scene().CreateObject("child", parent);
    child->AddComponent<Recorder>();
    EXPECT_TRUE(g_Trace.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    engine->Step();
    EXPECT_TRUE(g_Trace.empty());
    parent->SetActive(true);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"c.create", "c.enable"}));
    parent->SetActive(false);
    EXPECT_EQ(g_Trace.back(), "c.disable");
}

TEST_F(LifecycleTest, DestroyedHandlesCompareEqualToNone) {
    auto* o = scene().CreateObject("o");
    Ref<SceneObject> object(o);
    Ref<Component> comp(o->AddComponent<Recorder>());
    scene().Destroy(o);
    EXPECT_NE(object, nullptr) << "deferred destruction happens at the end of the frame";
    engine->Step();
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(comp, nullptr);
    // A handle to a destroyed object reports its use as an exception instead of reaching into the
    // dead object.
    EXPECT_THROW(object->Name(), NullObjectError);

    auto* p = scene().CreateObject("p");
    Ref<SceneObject> child(scene().CreateObject("child", p));
    // Unlike Destroy above, this takes effect before the call returns, so the child's handle is
    // already empty without a step.
    scene().DestroyImmediate(p);
    EXPECT_EQ(child, nullptr) << "children go with their parent";
    EXPECT_EQ(scene().Find("p"), nullptr);
}

TEST_F(LifecycleTest, ComponentDestroyedAloneLeavesObject) {
    auto* o = scene().CreateObject("o");
    auto* r = o->AddComponent<Recorder>();
    scene().DestroyImmediate(r);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(g_Trace.back(), "c.destroy");
    engine->Step();
    // No frame ran while the component was attached, so a single update entry would mean that the
    // engine still holds the removed component in its update list.
    EXPECT_EQ(std::count(g_Trace.begin(), g_Trace.end(), "c.update"), 0);
}

// What a destruction hook sees of the components added before its own.
class SiblingWatcher : public Component {
protected:
    // The owner and its remaining components must still be usable inside this hook. The watcher is
    // added last and goes first, so it counts both recorders; destruction in the order of adding
    // would give 0.
    void OnDestroy() override {
        g_Trace.push_back("watcher sees " + std::to_string(Owner().GetComponents<Recorder>().size()) + " recorders");
    }
};

TEST_F(LifecycleTest, AnObjectsComponentsAreDestroyedNewestFirst) {
    auto* o = scene().CreateObject("o");
    o->AddComponent<Recorder>("a");
    o->AddComponent<Recorder>("b");
    o->AddComponent<SiblingWatcher>();
    g_Trace.clear();
    scene().DestroyImmediate(o);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"watcher sees 2 recorders", "b.disable", "b.destroy", "a.disable", "a.destroy"}));
}

TEST_F(LifecycleTest, PauseReachesCreatedComponents) {
    scene().CreateObject("o")->AddComponent<Recorder>();
    engine->SetApplicationPaused(true);
    engine->SetApplicationPaused(false);
    EXPECT_EQ(g_Trace.back(), "c.resume");
    // Reads the last two entries instead of the whole trace, since create and enable from
    // AddComponent come before them. No step is needed: both pause calls reach the component
    // directly.
    EXPECT_EQ(g_Trace[g_Trace.size() - 2], "c.pause");
}

TEST_F(LifecycleTest, SceneChangeKeepsSurvivors) {
    auto* keep = scene().CreateObject("keep");
    // The mark is set on the parent alone, and the child is expected to survive along with it.
    keep->MarkSurviveSceneChange();
    Ref<SceneObject> kept(scene().CreateObject("child", keep));
    Ref<SceneObject> gone(scene().CreateObject("gone"));
    engine->StepFrames(5);
    engine->LoadScene();
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(gone, nullptr);
    EXPECT_DOUBLE_EQ(engine->Time().TimeSinceSceneLoad(), 0.0);
}

TEST_F(LifecycleTest, HookExceptionIsLoggedAndFrameGoesOn) {
    engine->Log().SetHistoryLimit(10);
    engine->Log().SetConsoleEnabled(false);
    auto* a = scene().CreateObject("a")->AddComponent<Recorder>("a");
    scene().CreateObject("b")->AddComponent<Recorder>("b");
    a->onUpdate = [] { throw std::runtime_error("boom"); };
    engine->StepFrames(2);
    // The update of b must show up although a throws from its own, so one failing hook does not
    // cut the frame short for other components.
    EXPECT_NE(std::find(g_Trace.begin(), g_Trace.end(), "b.update"), g_Trace.end());
    auto history = engine->Log().History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().type, LogType::Exception);
    EXPECT_EQ(history.front().message, "boom");
}

} // namespace

namespace {

class ThrowsOnDestroy : public velmor::platform::Component {
protected:
    void OnDestroy() override { throw std::runtime_error("destroy failed"); }
};

TEST_F(LifecycleTest, ThrowingDestroyHookStillDestroys) {
    engine->Log().SetConsoleEnabled(false);
    engine->Log().SetHistoryLimit(4);
    auto* o = scene().CreateObject("o");
    Ref<Component> c(o->AddComponent<ThrowsOnDestroy>());
    scene().DestroyImmediate(o);
    EXPECT_EQ(c, nullptr);
    // Exactly one entry means that the exception was caught and logged once. The step that follows
    // checks that the scene can still run a frame after a destruction whose hook threw.
    ASSERT_EQ(engine->Log().History().size(), 1u);
    EXPECT_EQ(engine->Log().History()[0].type, LogType::Exception);
    engine->Step();
}

} // namespace
