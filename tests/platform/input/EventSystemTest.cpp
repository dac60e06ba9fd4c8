// The event system's dispatch: handler lookup, enter/exit order, press, click, drag and
// selection. Events here are aimed at objects (as TapObject aims them), so no hit test is
// involved; HitTestTest covers what lies under a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/Probe.h"
#include "platform/input/EventRouting.h"
#include "platform/input/EventSystem.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Button.h"
#include "support/EngineFixture.h"

namespace velmor::platform {
namespace {

using test::Probe;
using Trace = std::vector<std::string>;

// Sends events straight to the event system and compares what the probes wrote. All probes of a
// test share one trace, so its order is the order of the calls across objects.
class EventSystemTest : public velmor::test::EngineTest {
protected:
    EventSystem& events = engine->Service<EventSystem>();
    Trace trace;

    // The objects are plain ones without rectangle or image; events reach them only because each
    // event names its target.
    SceneObject* Make(const char* name, SceneObject* parent = nullptr) { return scene().CreateObject(name, parent); }
    // Adds a probe that handles only the given kinds and declines the rest. It is returned so that
    // a test can disable it or hang an extra action on `also`.
    Probe* Listen(SceneObject* o, std::set<EventKind> kinds) { return o->AddComponent<Probe>(trace, std::move(kinds)); }
    // Dispatches at once, with no step needed, unlike the input helpers, which queue their events
    // for the next input step. Tests that use Send can therefore check the trace right after it.
    void Send(PointerAction action, SceneObject* at, Vec2 p = {}, int id = 0) {
        PointerEvent e;
        e.action = action;
        e.pointerId = id;
        e.position = p;
        e.target = Ref<SceneObject>(at);
        events.Dispatch(e);
    }
    // Empties the trace as it returns it, so each check covers only the calls made since the one
    // before.
    Trace Take() { return std::exchange(trace, {}); }
};

TEST_F(EventSystemTest, ClickGoesToTheNearestHandlerUpTheHierarchy) {
    SceneObject* panel = Make("Panel");
    SceneObject* label = Make("Label", panel);
    SceneObject* inner = Make("InnerButton", panel);
    int panelClicks = 0, innerClicks = 0;
    panel->AddComponent<Button>()->AddListener([&] { ++panelClicks; });
    inner->AddComponent<Button>()->AddListener([&] { ++innerClicks; });

    // The label has no handler of its own, so its click climbs to the panel. The inner button
    // below handles its click itself, and the panel's count stays at 1.
    input::TapObject(*engine, *label);
    EXPECT_EQ(panelClicks, 0); // delivered at the next input step
    engine->Step();
    EXPECT_EQ(panelClicks, 1);
    input::TapObject(*engine, *inner);
    engine->Step();
    EXPECT_EQ(panelClicks, 1);
    EXPECT_EQ(innerClicks, 1);
}

TEST_F(EventSystemTest, EnterAndExitFollowTheHierarchyOuterFirstInInnerFirstOut) {
    const std::set<EventKind> hover{EventKind::PointerEnter, EventKind::PointerExit};
    SceneObject* root = Make("Root");
    SceneObject* a = Make("A", root);
    SceneObject* a1 = Make("A1", a);
    SceneObject* b = Make("B", root);
    SceneObject* b1 = Make("B1", b);
    for (SceneObject* o : {root, a, a1, b, b1}) Listen(o, hover);

    // A press is also what makes the pointer enter: the whole chain from the root down to A1 is
    // entered.
    Send(PointerAction::Press, a1);
    EXPECT_EQ(Take(), (Trace{"Root:PointerEnter", "A:PointerEnter", "A1:PointerEnter"}));
    // Root is an ancestor of both A1 and B1, so it sees neither an exit nor an enter; only the
    // branches below it change.
    Send(PointerAction::Move, b1, {5, 0});
    EXPECT_EQ(Take(), (Trace{"A1:PointerExit", "A:PointerExit", "B:PointerEnter", "B1:PointerEnter"}));
    // Moving from a child to its own parent exits the child alone, since B was entered along with
    // B1.
    Send(PointerAction::Move, b, {6, 0});
    EXPECT_EQ(Take(), (Trace{"B1:PointerExit"}));
    // The release ends the hover as well: what is still entered gets its exit, innermost first.
    Send(PointerAction::Release, b, {6, 0});
    EXPECT_EQ(Take(), (Trace{"B:PointerExit", "Root:PointerExit"}));
}

TEST_F(EventSystemTest, DragBeginsOnlyPastTheThreshold) {
    SceneObject* o = Make("Pad");
    Listen(o, {EventKind::PointerDown, EventKind::PointerUp, EventKind::PointerClick, EventKind::InitializePotentialDrag,
               EventKind::BeginDrag, EventKind::Drag, EventKind::EndDrag});
    // The positions below are chosen around a threshold of 10, so the test stops here if the
    // default is another one.
    ASSERT_EQ(events.dragThreshold, 10);
    Send(PointerAction::Press, o, {100, 100});
    EXPECT_EQ(Take(), (Trace{"Pad:PointerDown", "Pad:InitializePotentialDrag"}));
    Send(PointerAction::Move, o, {106, 108}); // exactly 10 pixels away: not past it
    EXPECT_TRUE(Take().empty());
    // The offset from the press is now (6, 9), about 10.8 pixels. The drag begins, and the same
    // event gives the first Drag, whose delta (0, 1) counts from the previous move and not from
    // the press.
    Send(PointerAction::Move, o, {106, 109});
    EXPECT_EQ(Take(), (Trace{"Pad:BeginDrag", "Pad:Drag(0,1)"}));
    Send(PointerAction::Move, o, {96, 99});
    EXPECT_EQ(Take(), (Trace{"Pad:Drag(-10,-10)"}));
    Send(PointerAction::Release, o, {96, 99});
    // The drag handler is the pressed object itself: the press was not taken from anyone.
    EXPECT_EQ(Take(), (Trace{"Pad:PointerUp", "Pad:PointerClick", "Pad:EndDrag"}));
}

// The item handles the press and its parent handles the drag, so the two roles fall to different
// objects.
TEST_F(EventSystemTest, ADragTakesThePressFromTheObjectPressedSoNoClickFollows) {
    SceneObject* scroller = Make("Scroller");
    SceneObject* item = Make("Item", scroller);
    Listen(scroller, {EventKind::InitializePotentialDrag, EventKind::BeginDrag, EventKind::Drag, EventKind::EndDrag});
    Listen(item, {EventKind::PointerDown, EventKind::PointerUp, EventKind::PointerClick});

    Send(PointerAction::Press, item, {0, 0});
    Send(PointerAction::Move, item, {0, 30});
    Send(PointerAction::Move, item, {0, 50});
    Send(PointerAction::Release, item, {0, 50});
    // The item's PointerUp comes when the drag begins, not when the pointer is released, and from
    // then on only the scroller is called. Its two deltas, 30 and 20, add up to the full 50
    // pixels.
    EXPECT_EQ(Take(), (Trace{"Item:PointerDown", "Scroller:InitializePotentialDrag", "Scroller:BeginDrag", "Item:PointerUp",
                             "Scroller:Drag(0,30)", "Scroller:Drag(0,20)", "Scroller:EndDrag"}));
}

TEST_F(EventSystemTest, ClickNeedsDownAndUpOnTheSameHandler) {
    SceneObject* a = Make("A");
    SceneObject* b = Make("B");
    Listen(a, {EventKind::PointerClick});
    Listen(b, {EventKind::PointerClick});
    Send(PointerAction::Press, a);
    // The press was on A and the release is on B. Both handle clicks, but neither gets one.
    Send(PointerAction::Release, b, {3, 0});
    EXPECT_TRUE(Take().empty());
    Send(PointerAction::Press, a);
    // Leaving A while pressed does not cancel the click; what counts is the handler under the
    // pointer at the release.
    Send(PointerAction::Move, b, {3, 0});
    Send(PointerAction::Release, a, {0, 0}); // back on A before letting go
    EXPECT_EQ(Take(), (Trace{"A:PointerClick"}));
}

TEST_F(EventSystemTest, PointersThatWereNeverPressedAreIgnoredWithAWarning) {
    std::vector<std::string> warnings;
    engine->Log().AddListener([&](const std::string& m, const std::string&, LogType t) {
        if (t == LogType::Warning) warnings.push_back(m);
    });
    SceneObject* a = Make("A");
    Listen(a, test::kAllKinds);
    // The probe listens to every kind, so an empty trace shows that the ignored events do not even
    // cause an enter.
    Send(PointerAction::Move, a, {1, 1}, 3);
    Send(PointerAction::Release, a, {1, 1}, 3);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(warnings, (std::vector<std::string>{"Input: pointer 3 was never pressed; move ignored",
                                                  "Input: pointer 3 was never pressed; release ignored"}));
    // Asking about a pointer that was never pressed is allowed and answers false; the ignored
    // events have not made it a pressed one.
    EXPECT_FALSE(events.IsPointerDown(3));
}

TEST_F(EventSystemTest, TwoPointersAreTrackedApart) {
    SceneObject* a = Make("A");
    SceneObject* b = Make("B");
    Listen(a, {EventKind::PointerDown, EventKind::PointerUp, EventKind::PointerClick});
    Listen(b, {EventKind::PointerDown, EventKind::PointerUp, EventKind::PointerClick});
    // The second press comes while the first pointer is still down, and the releases come in the
    // opposite order. Each click must be matched with the press of its own pointer.
    Send(PointerAction::Press, a, {}, 0);
    Send(PointerAction::Press, b, {}, 1);
    Send(PointerAction::Release, b, {}, 1);
    Send(PointerAction::Release, a, {}, 0);
    EXPECT_EQ(Take(), (Trace{"A:PointerDown", "B:PointerDown", "B:PointerUp", "B:PointerClick", "A:PointerUp",
                             "A:PointerClick"}));
}

TEST_F(EventSystemTest, PressSelectsAndTheSelectedObjectGetsUpdatesEachFrame) {
    const std::set<EventKind> sel{EventKind::Select, EventKind::Deselect, EventKind::UpdateSelected};
    SceneObject* a = Make("A");
    SceneObject* b = Make("B");
    Listen(a, sel);
    Listen(b, sel);
    input::TapObject(*engine, *a);
    // The first step delivers the tap and, in the same frame, the first update after the
    // selection; the second step brings just another update.
    engine->StepFrames(2);
    EXPECT_EQ(Take(), (Trace{"A:Select", "A:UpdateSelected", "A:UpdateSelected"}));
    input::TapObject(*engine, *b);
    engine->Step();
    EXPECT_EQ(Take(), (Trace{"A:Deselect", "B:Select", "B:UpdateSelected"}));
    EXPECT_EQ(events.SelectedObject(), b);
    // The selected object is destroyed without being deselected first. The next step must send it
    // no update, and A is not selected again in its place.
    scene().DestroyImmediate(b);
    engine->Step();
    EXPECT_TRUE(Take().empty());
}

TEST_F(EventSystemTest, AHandlerCanHandTheEventOnToEveryAncestor) {
    SceneObject* root = Make("Root");
    SceneObject* mid = Make("Mid", root);
    SceneObject* leaf = Make("Leaf", mid);
    Listen(root, {EventKind::BeginDrag});
    Listen(root, {EventKind::BeginDrag}); // two on one object: both, in component order
    Listen(mid, {EventKind::BeginDrag});
    Listen(leaf, {EventKind::BeginDrag});
    PointerEventData data;
    // The name before `::` is looked up among namespaces and types only, so this is the namespace
    // `events` and not the fixture's member of the same name.
    events::ExecuteOnAncestors<BeginDragHandler>(leaf, data);
    // The leaf has a probe too but is missing here: the call starts at the parent, and it goes on
    // past Mid although Mid handled the event.
    EXPECT_EQ(Take(), (Trace{"Mid:BeginDrag", "Root:BeginDrag", "Root:BeginDrag"}));
    // This one starts at the object itself and returns the object that handled the event.
    EXPECT_EQ(events::ExecuteHierarchy<BeginDragHandler>(leaf, data), leaf);
}

TEST_F(EventSystemTest, DisabledAndDecliningHandlersAreSkipped) {
    SceneObject* root = Make("Root");
    SceneObject* leaf = Make("Leaf", root);
    Listen(root, {EventKind::PointerClick});
    // Two reasons to be passed over on one object: this probe is disabled, the next one is enabled
    // but declines clicks. The enter still stays on the leaf, so the lookup is made for each kind
    // of event.
    Listen(leaf, {EventKind::PointerClick})->SetEnabled(false);
    Listen(leaf, {EventKind::PointerEnter}); // declines clicks
    input::TapObject(*engine, *leaf);
    engine->Step();
    EXPECT_EQ(Take(), (Trace{"Leaf:PointerEnter", "Root:PointerClick"}));
}

TEST_F(EventSystemTest, QuickSecondPressCountsASecondClick) {
    SceneObject* a = Make("A");
    std::vector<int> counts;
    Listen(a, {EventKind::PointerClick})->also = [&](EventKind, BaseEventData& d) {
        // The probe handles only PointerClick, whose data is a PointerEventData, so the cast
        // holds. Listening to a kind with other data would break it.
        counts.push_back(static_cast<PointerEventData&>(d).clickCount);
    };
    // Both taps are delivered in the same step, with no time between them, so the second counts as
    // click 2. After the pause the count starts again at 1.
    input::TapObject(*engine, *a);
    input::TapObject(*engine, *a);
    engine->Step();
    engine->StepFrames(30); // half a second later
    input::TapObject(*engine, *a);
    engine->Step();
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(EventSystemTest, ObjectsDestroyedByAHandlerGetNothingMore) {
    SceneObject* root = Make("Root");
    SceneObject* child = Make("Child", root);
    // The child is destroyed in the middle of the dispatch of a press aimed at it: the root is
    // entered first, before the child's own turn.
    Listen(root, test::kAllKinds)->also = [&](EventKind k, BaseEventData&) {
        if (k == EventKind::PointerEnter) scene().DestroyImmediate(child);
    };
    Listen(child, test::kAllKinds);
    Send(PointerAction::Press, child);
    Send(PointerAction::Release, child);
    // The child went inside the root's enter: the press falls to the root; nothing for it.
    for (auto& line : trace) EXPECT_EQ(line.rfind("Child:", 0), std::string::npos) << line;
    // Also shows that something was recorded, since the loop above would pass on an empty trace.
    // Its rfind from position 0 only asks whether a line starts with the name.
    EXPECT_EQ(trace.front(), "Root:PointerEnter");
}

TEST_F(EventSystemTest, GesturesOnOnePointerRunInTurnOverFrames) {
    SceneObject* pad = Make("Pad");
    Listen(pad, {EventKind::PointerDown, EventKind::PointerUp});
    std::vector<int64_t> frames;
    events.SetRecorder([&](int64_t frame, const PointerEvent&) { frames.push_back(frame); });
    input::Drag(*engine, {0, 0}, {0, 40}, 4);
    // Queued while the drag has not yet run. On the same pointer it has to wait for the drag's
    // release, or its events would be recorded in frame 1.
    input::Press(*engine, {1, 1});
    input::Release(*engine, {1, 1});
    engine->StepFrames(8);
    // press at the first input step, four moves, the release with the last move, then the
    // press and release queued after it.
    EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 3, 4, 5, 5, 5, 5}));
}

TEST_F(EventSystemTest, HoldReleasesAfterItsSecondsOfEngineTime) {
    // A 64th of a second is exact in binary, so frame times add up without rounding and 0.25 s is
    // exactly 16 frames.
    engine->Time().SetFrameDuration(1.0 / 64);
    engine->Step();
    SceneObject* pad = Make("Pad");
    std::vector<double> times;
    Listen(pad, {EventKind::PointerDown, EventKind::PointerUp})->also = [&](EventKind, BaseEventData&) {
        times.push_back(engine->Time().Time());
    };
    // Hold at a point hits nothing here, so the same gesture is aimed at the pad.
    PointerEvent press, release;
    press.target = release.target = Ref<SceneObject>(pad);
    release.action = PointerAction::Release;
    // The release waits for one frame and for 0.25 s, counted from the press; the longer of the
    // two decides here.
    events.AddGesture({{press}, {release, 1, 0.25}});
    // The press and the 16 frames after it fit into 20 steps, with a few to spare.
    engine->StepFrames(20);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[1] - times[0], 0.25);
}

} // namespace
} // namespace velmor::platform

namespace velmor::platform {
namespace {

// Pointer events are delivered at the input step: after the queued input events of the
// frame, before the per-frame hooks.
class FrameOrderProbe : public Component, public PointerDownHandler {
public:
    // Keeps a reference, so both hooks write into the test's own trace in the order they run. The
    // vector has to be alive whenever a hook is called.
    explicit FrameOrderProbe(std::vector<std::string>& t) : trace(t) {}
    void OnPointerDown(PointerEventData&) override { trace.push_back("pointer down"); }
    std::vector<std::string>& trace;

protected:
    void OnUpdate() override { trace.push_back("update"); }
};

TEST_F(EventSystemTest, PointerEventsArriveAfterQueuedInputAndBeforeTheFramesUpdates) {
    SceneObject* o = Make("O");
    o->AddComponent<FrameOrderProbe>(trace);
    // Lets the new component run through a first frame; what it wrote then is cleared so that the
    // trace holds one frame only.
    engine->Step();
    trace.clear();
    // The tap is queued before the posted input and still comes after it: the step decides the
    // order, not the order of these calls.
    input::TapObject(*engine, *o);
    engine->PostInput([&] { trace.push_back("posted input"); });
    engine->Step();
    EXPECT_EQ(trace, (Trace{"posted input", "pointer down", "update"}));
}

} // namespace
} // namespace velmor::platform
