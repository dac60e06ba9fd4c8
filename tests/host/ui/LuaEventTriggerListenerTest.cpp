// The pointer-event bridge: presses, long presses by engine time, click suppression, the
// other handlers, its Lua face and what it gives back when destroyed. Input reaches it
// through the event system (taps and holds aimed at the object, as scripts give them).
#include <gtest/gtest.h>

#include "host/scripting/LuaBehaviour.h"
#include "host/ui/LuaEventTriggerListener.h"
#include "platform/input/PointerInput.h"
#include "host/ui/UiAppFixture.h"

namespace velmor {
namespace {

class ListenerTest : public UiAppTest {
protected:
    void SetUp() override {
        UiAppTest::SetUp();
        Run(R"(
item = Engine.CreateObject("Item")
listener = LuaEventTriggerListener.Get(item)
function pressed(o, down) note("press " .. o.name .. " " .. tostring(down) .. " @" .. Engine.FrameCount()) end
function long(o) note("long " .. o.name .. " @" .. Engine.FrameCount()) end
function clicked(o) note("click " .. o.name .. " @" .. Engine.FrameCount()) end
)");
        item = scene().Find("Item");
        ASSERT_TRUE(item);
    }
    platform::SceneObject* item = nullptr;
    int64_t Frame() { return engine().Time().FrameCount(); }
};

TEST_F(ListenerTest, LongPressFiresOnceAndSuppressesTheClick) {
    Run("listener.onPress = pressed; listener.onLongPress = long; listener.onClick = clicked");
    Run("Input.HoldObject(item, 0.5)");
    int64_t f = Frame() + 1; // the press is delivered in the next frame
    engine().StepFrames(40);
    // 0.35 s is 22.4 frames: the first frame past it is the 23rd after the press.
    EXPECT_EQ(Seen(), "press Item true @" + std::to_string(f) + ";long Item @" + std::to_string(f + 23) +
                          ";press Item false @" + std::to_string(f + 32));
}

TEST_F(ListenerTest, ShortPressIsAClickAfterTheRelease) {
    Run("listener.onPress = pressed; listener.onLongPress = long; listener.onClick = clicked");
    Run("Input.HoldObject(item, 0.2)");
    int64_t f = Frame() + 1;
    engine().StepFrames(40);
    int64_t up = f + 13; // 0.2 s is 12.8 frames
    EXPECT_EQ(Seen(), "press Item true @" + std::to_string(f) + ";press Item false @" + std::to_string(up) +
                          ";click Item @" + std::to_string(up));
}

TEST_F(ListenerTest, WithoutOnPressThereIsNoLongPressAndTheClickIsDelivered) {
    Run("listener.onLongPress = long; listener.onClick = clicked");
    Run("Input.HoldObject(item, 1.0)");
    engine().StepFrames(80);
    EXPECT_EQ(Seen(), "click Item @" + std::to_string(Frame() - 80 + 1 + 64));
    auto* l = item->GetComponent<LuaEventTriggerListener>();
    EXPECT_FALSE(l->isPointerDown);
    EXPECT_FALSE(l->longPressTriggered);
}

TEST_F(ListenerTest, AHoldOfExactlyTheThresholdFiresOnlyInTheNextFrame) {
    Run("listener.onPress = pressed; listener.onLongPress = long; listener.durationThreshold = 0.25");
    Run("Input.HoldObject(item, 1.0)");
    engine().Step();
    int64_t down = Frame();
    auto* l = item->GetComponent<LuaEventTriggerListener>();
    EXPECT_FLOAT_EQ(l->timePressStarted, static_cast<float>(engine().Time().Time()));
    engine().StepFrames(16); // exactly 0.25 s held
    EXPECT_FALSE(l->longPressTriggered);
    engine().Step();
    EXPECT_TRUE(l->longPressTriggered);
    EXPECT_EQ(Seen(), "press Item true @" + std::to_string(down) + ";long Item @" + std::to_string(down + 17));
}

TEST_F(ListenerTest, GetReturnsTheListenerAlreadyThere) {
    EXPECT_EQ(Run("return tostring(LuaEventTriggerListener.Get(item) == listener)"), "true");
    EXPECT_EQ(item->GetComponents<LuaEventTriggerListener>().size(), 1u);
    EXPECT_EQ(LuaEventTriggerListener::Get(item), item->GetComponent<LuaEventTriggerListener>());
}

TEST_F(ListenerTest, EnterExitSelectAndUpdateSelectCallTheirFunctions) {
    Run(R"(
listener.onEnter = function(o) note("enter " .. o.name) end
listener.onExit = function(o) note("exit " .. o.name) end
listener.onSelect = function(o) note("select " .. o.name) end
listener.onUpdateSelect = function(o) note("update " .. o.name) end
Input.TapObject(item)
)");
    engine().StepFrames(2);
    // Selection needs a select handler: the listener is one, so the press selects it.
    EXPECT_EQ(Seen(), "enter Item;select Item;exit Item;update Item;update Item");
}

TEST_F(ListenerTest, ScriptsReadAndWriteEveryFieldAndCallTheHandlers) {
    EXPECT_EQ(Run("return tostring(listener.durationThreshold)"), "0.34999999403954");
    Run("listener.durationThreshold = 2; listener.onClick = clicked");
    EXPECT_EQ(item->GetComponent<LuaEventTriggerListener>()->durationThreshold, 2.0f);
    EXPECT_EQ(Run("return type(listener.onClick)"), "function");
    EXPECT_EQ(Run("return tostring(listener.onPress)"), "nil");
    Run("listener:OnPointerClick()");
    EXPECT_EQ(Seen(), "click Item @" + std::to_string(Frame()));
    Run("listener.onClick = nil; listener:OnPointerClick()");
    EXPECT_EQ(Seen(), "");
}

TEST_F(ListenerTest, ALuaErrorIsLoggedAndTheFlagsKeepTheirValues) {
    Run("listener.onPress = function(o, down) error('boom ' .. tostring(down)) end");
    Run("Input.TapObject(item)");
    engine().Step();
    auto* l = item->GetComponent<LuaEventTriggerListener>();
    EXPECT_FALSE(l->isPointerDown);
    auto errors = Logged(platform::LogType::Exception);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("boom true"), std::string::npos);
    EXPECT_NE(errors[1].find("boom false"), std::string::npos);
}

TEST_F(ListenerTest, DestructionReleasesEveryFunction) {
    Run("listener.onClick = clicked; listener.onPress = pressed; listener.onSelect = long");
    auto* l = item->GetComponent<LuaEventTriggerListener>();
    LuaEventTriggerListener::LuaFunction click = l->onClick, press = l->onPress, select = l->onSelect;
    ASSERT_TRUE(click && press && select);
    scene().DestroyImmediate(item);
    EXPECT_FALSE(click.IsLive());
    EXPECT_FALSE(press.IsLive());
    EXPECT_FALSE(select.IsLive());
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

// A script component gets the pointer events its table has functions for; the rest go on
// to the ancestors.
TEST_F(UiAppTest, ScriptComponentReceivesThePointerEventsItsTableDefines) {
    Run(R"(
parent = Engine.CreateObject("Parent")
child = Engine.CreateObject("Child", parent)
local pl = LuaEventTriggerListener.Get(parent)
pl.onClick = function(o) note("parent click") end
panel = {}
function panel:OnPointerDown(e) note("down " .. e.pointerId .. " count " .. e.clickCount) end
function panel:OnPointerUp(e) kept = e; note("up " .. tostring(e.eligibleForClick)) end
)");
    platform::SceneObject* child = scene().Find("Child");
    ASSERT_TRUE(child);
    auto* behaviour = child->AddComponent<LuaBehaviour>();
    behaviour->RegisterLuaTable(lua->GetLuaState()->DoString("return panel")[0].AsTable());
    Run("Input.TapObject(child, 3)");
    engine().Step();
    // The click is not in the table: it goes to the parent's bridge, which takes clicks; the
    // press went to the child, so the click is not delivered (down and up on one handler).
    EXPECT_EQ(Seen(), "down 3 count 1;up true");
    EXPECT_EQ(Run("return tostring(kept.pointerId)"), "3"); // a kept copy stays readable
}

} // namespace
} // namespace velmor
