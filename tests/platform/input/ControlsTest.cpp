// Button, Toggle and ScrollView driven through the event system. Pointer events are aimed
// at objects inside the controls, with positions that move: the drag handling reads only
// the positions.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/EventSystem.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toggle.h"
#include "support/EngineFixture.h"

namespace velmor::platform {
namespace {

class ControlsTest : public velmor::test::EngineTest {
protected:
    ControlsTest() {
        engine->Time().SetFrameDuration(1.0 / 64);
        engine->Step();
    }
    EventSystem& events = engine->Service<EventSystem>();
    SceneObject* Make(const char* name, SceneObject* parent = nullptr) { return scene().CreateObject(name, parent); }

    // A drag aimed at `at`: press at `from`, `frames` moves one frame apart, release at `to`.
    void Drag(SceneObject* at, Vec2 from, Vec2 to, int frames) {
        Gesture g;
        PointerEvent e;
        e.target = Ref<SceneObject>(at);
        e.position = from;
        g.push_back({e});
        for (int i = 1; i <= frames; ++i) {
            e.action = PointerAction::Move;
            e.position = from + (to - from) * (static_cast<float>(i) / frames);
            g.push_back({e, 1});
        }
        e.action = PointerAction::Release;
        e.position = to;
        g.push_back({e});
        events.AddGesture(g);
        engine->StepFrames(frames + 1);
    }
};

TEST_F(ControlsTest, ButtonClicksOnlyWhenInteractable) {
    SceneObject* o = Make("Buy");
    auto* b = o->AddComponent<Button>();
    int clicks = 0;
    b->AddListener([&] { ++clicks; });
    input::TapObject(*engine, *o);
    engine->Step();
    b->interactable = false;
    input::TapObject(*engine, *o);
    engine->Step();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ToggleFlipsOnClickAndAGroupKeepsOneOn) {
    SceneObject* groupObject = Make("Tabs");
    auto* group = groupObject->AddComponent<ToggleGroup>();
    Toggle* tabs[3];
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = Make(("Tab" + std::to_string(i)).c_str(), groupObject);
        tabs[i] = o->AddComponent<Toggle>();
        tabs[i]->AddListener([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        tabs[i]->SetGroup(group);
    }
    tabs[0]->SetIsOn(true);
    input::TapObject(*engine, tabs[2]->Owner());
    engine->Step();
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "2+"}));
    EXPECT_FALSE(tabs[0]->IsOn());
    EXPECT_TRUE(tabs[2]->IsOn());
    // The last one on stays on unless the group allows switching off.
    input::TapObject(*engine, tabs[2]->Owner());
    engine->Step();
    EXPECT_TRUE(tabs[2]->IsOn());
    group->allowSwitchOff = true;
    input::TapObject(*engine, tabs[2]->Owner());
    engine->Step();
    EXPECT_FALSE(tabs[2]->IsOn());
    EXPECT_FALSE(group->AnyTogglesOn());
    // Without a group a click just flips it; silently when asked.
    tabs[1]->SetGroup(nullptr);
    tabs[1]->SetIsOn(true, false);
    EXPECT_EQ(changes.back(), "2-");
}

// A 100 x 100 viewport with a 100 x 400 content hanging from its top edge: 300 units hidden
// below.
class ScrollViewTest : public ControlsTest {
protected:
    ScrollViewTest() {
        SceneObject* view = Make("List");
        auto* viewRect = view->AddComponent<UIRectangle>();
        viewRect->SetSizeDelta({100, 100});
        SceneObject* contentObject = Make("Content", view);
        auto* contentRect = contentObject->AddComponent<UIRectangle>();
        contentRect->SetSizeDelta({100, 400});
        contentRect->SetPivot({0.5f, 1});
        contentObject->SetLocalPosition({0, 50, 0});
        item = Make("Item", contentObject);
        scroll = view->AddComponent<ScrollView>();
        scroll->content = Ref<UIRectangle>(contentRect);
        scroll->horizontal = false;
        engine->Step();
    }
    float Y() const { return scroll->content->Owner().LocalPosition().y; }
    ScrollView* scroll;
    SceneObject* item;
};

TEST_F(ScrollViewTest, DragMovesTheContentAndInertiaCarriesItAfterRelease) {
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
    // Up by 100 pixels over 10 frames; the drag begins at the second move (20 > 10 pixels).
    Drag(item, {50, 20}, {70, 120}, 10);
    float released = Y();
    // 80 units with the pointer (2 pixels sideways per frame begin the drag at the first
    // move: 90), then the late step of the release frame already coasts a little.
    EXPECT_GT(released, 50 + 90);
    EXPECT_LT(released, 50 + 90 + 10);
    EXPECT_EQ(item->Parent()->LocalPosition().x, 0); // the horizontal axis is off
    Vec2 v = scroll->Velocity();
    EXPECT_GT(v.y, 300); // it moved 10 units a frame of 1/64 s: 640 per second, smoothed
    EXPECT_EQ(v.x, 0);
    engine->Step();
    EXPECT_GT(Y(), released);
    engine->StepFrames(64 * 4);
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_LE(Y(), 350 + 1e-3); // elastic: sprung back inside the content
    EXPECT_GT(Y(), released + 50);
}

TEST_F(ScrollViewTest, StopMovementEndsInertia) {
    Drag(item, {50, 20}, {50, 120}, 10);
    scroll->StopMovement();
    float y = Y();
    engine->StepFrames(10);
    EXPECT_EQ(Y(), y);
}

TEST_F(ScrollViewTest, ElasticMovementStretchesPastTheEdgeAndSpringsBack) {
    // Pulled down 100 pixels past the top: it gives less than the pointer moved.
    Drag(item, {50, 200}, {50, 100}, 10);
    float stretched = Y();
    EXPECT_LT(stretched, 50);
    EXPECT_GT(stretched, 50 - 80);
    engine->StepFrames(64); // one second: ten times the elasticity
    EXPECT_NEAR(Y(), 50, 0.05);
    EXPECT_EQ(scroll->Velocity().y, 0);
}

TEST_F(ScrollViewTest, ClampedMovementStopsAtTheEdges) {
    scroll->movementType = ScrollView::MovementType::Clamped;
    Drag(item, {50, 200}, {50, 100}, 10);
    EXPECT_EQ(Y(), 50);
    Drag(item, {50, 0}, {50, 500}, 10);
    EXPECT_NEAR(Y(), 350, 1e-3);
    engine->StepFrames(64);
    EXPECT_NEAR(Y(), 350, 1e-3); // inertia cannot carry it further
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-5);
}

TEST_F(ScrollViewTest, UnrestrictedMovementFollowsThePointerAnywhere) {
    scroll->movementType = ScrollView::MovementType::Unrestricted;
    scroll->inertia = false;
    Drag(item, {50, 200}, {50, 100}, 10);
    EXPECT_NEAR(Y(), 50 - 80, 1e-3);
    engine->StepFrames(64);
    EXPECT_NEAR(Y(), 50 - 80, 1e-3);
}

TEST_F(ScrollViewTest, NormalizedPositionsAndValueChangedListeners) {
    std::vector<float> seen;
    scroll->AddListener([&](Vec2 p) { seen.push_back(p.y); });
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(Y(), 350, 1e-3);
    EXPECT_TRUE(seen.empty()); // listeners run in the late step
    engine->Step();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 0, 1e-5);
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(Y(), 200, 1e-3);
    engine->StepFrames(3);
    EXPECT_EQ(seen.size(), 2u); // once: nothing moved after that
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 1e-5);
}

TEST_F(ScrollViewTest, WheelScrollMovesByTheSensitivity) {
    scroll->scrollSensitivity = 20;
    scroll->movementType = ScrollView::MovementType::Clamped;
    PointerEvent wheel;
    wheel.action = PointerAction::Scroll;
    wheel.target = Ref<SceneObject>(item);
    wheel.scrollDelta = {0, -2}; // two steps down: the content moves up
    events.Dispatch(wheel);
    EXPECT_NEAR(Y(), 90, 1e-3);
    wheel.scrollDelta = {0, 10};
    events.Dispatch(wheel);
    EXPECT_NEAR(Y(), 50, 1e-3);
}

TEST_F(ScrollViewTest, AnInactiveScrollViewLetsTheDragThrough) {
    scroll->SetEnabled(false);
    Drag(item, {50, 0}, {50, 100}, 10);
    EXPECT_EQ(Y(), 50);
}

} // namespace
} // namespace velmor::platform
