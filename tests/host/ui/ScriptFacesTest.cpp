// What scripts see of tweens, input and the controls (frames of 1/64 s: exact times).
#include <gtest/gtest.h>

#include "host/ui/UiAppFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toggle.h"

namespace velmor {
namespace {

// Runs Lua snippets against the engine and checks their effect on tweens, taps and controls.
// Scripts record what happened through note, and Seen returns those notes joined by semicolons and
// starts afresh, so each check covers only what came after the previous one. Tweens and taps take
// effect as frames are stepped, so a test runs its script first, then steps the engine and looks
// at the result.
TEST_F(UiAppTest, TweensFromScriptsMoveEaseCompleteAndSequence) {
    Run(R"(
box = Engine.CreateObject("Box")
local t = Tween.LocalMoveX(box, 64, 0.5):SetEase(Tween.Ease.Linear)
t:OnComplete(function() note("moved " .. select(1, box:GetLocalPosition()) .. " @" .. Engine.FrameCount()) end)
value = 0
local s = Tween.Sequence()
s:Append(Tween.To(function() return value end, function(v) value = v end, 10, 0.25))
 :AppendCallback(function() note("value " .. value .. " @" .. Engine.FrameCount()) end)
 :AppendInterval(0.25)
 :Append(Tween.Scale(box, 2, 0.25))
s:OnComplete(function() note("scaled " .. select(1, box:GetLocalScale()) .. " @" .. Engine.FrameCount()) end)
start = Engine.FrameCount()
)");
    int64_t start = engine().Time().FrameCount();
    // 16 frames are 0.25 s, half of the 0.5 s move, so the linear ease stands at 32 of 64.
    engine().StepFrames(16);
    EXPECT_EQ(Run("return select(1, box:GetLocalPosition())"), "32");
    engine().StepFrames(64);
    // The sequence runs its parts one after another, 16 frames each: the value ends at 16, the
    // interval at 32 and the scaling at 48. The separate move takes 32 frames alongside it.
    EXPECT_EQ(Seen(), "value 10 @" + std::to_string(start + 16) + ";moved 64 @" + std::to_string(start + 32) +
                          ";scaled 2 @" + std::to_string(start + 48));
    // Both tweens have finished, so nothing is left on the box to kill.
    EXPECT_EQ(Run("return tostring(Tween.Kill(box))"), "0");
}

TEST_F(UiAppTest, ScriptsKillTweensAndTweensOfDestroyedObjectsEndQuietly) {
    Run(R"(
a = Engine.CreateObject("A")
b = Engine.CreateObject("B")
ta = Tween.LocalMoveY(a, 10, 1):OnComplete(function() note("a done") end)
tb = Tween.LocalMoveY(b, 10, 1):OnComplete(function() note("b done") end)
)");
    engine().StepFrames(8);
    // Passing true completes the tween, and its callback runs inside Kill. Lua evaluates that call
    // before note receives the text, so "b done" comes before "killed 1".
    Run("Engine.DestroyImmediate(a); note('killed ' .. Tween.Kill(b, true))");
    // 88 frames in total exceed the 64 a one-second tween needs, so the tween of the destroyed
    // object would have reported by now if it were still running.
    engine().StepFrames(80);
    EXPECT_EQ(Seen(), "b done;killed 1");
    EXPECT_EQ(Run("return tostring(ta.isActive) .. ' ' .. tostring(tb.isComplete)"), "false true");
    EXPECT_TRUE(Logged(platform::LogType::Exception).empty());
}

TEST_F(UiAppTest, ControlsFromScripts) {
    platform::SceneObject* o = scene().CreateObject("Controls");
    // Button and Toggle share one object, so a single tap reaches both.
    o->AddComponent<platform::Button>();
    o->AddComponent<platform::Toggle>();
    auto* scroll = o->AddComponent<platform::ScrollView>();
    Run(R"(
local o = Engine.Find("Controls")
button = o:GetComponent("Button")
toggle = o:GetComponent("Toggle")
scroll = o:GetComponent("ScrollView")
button:AddListener(function() note("button") end)
toggle:AddListener(function(on) note("toggle " .. tostring(on)) end)
scroll.movementType = Engine.ScrollView.MovementType.Clamped
scroll.decelerationRate = 0.5
scroll.horizontal = false
Input.TapObject(o)
)");
    engine().Step();
    EXPECT_EQ(Seen(), "button;toggle true");
    EXPECT_EQ(scroll->movementType, platform::ScrollView::MovementType::Clamped);
    EXPECT_FLOAT_EQ(scroll->decelerationRate, 0.5f);
    EXPECT_FALSE(scroll->horizontal);
    // Assigning isOn notifies the listener too, which gives "toggle false". The tap then flips the
    // toggle back on, while the button, no longer interactable, stays silent.
    Run("toggle.isOn = false; button.interactable = false; Input.TapObject(Engine.Find('Controls'))");
    engine().Step();
    EXPECT_EQ(Seen(), "toggle false;toggle true");
    EXPECT_EQ(Run("return tostring(Input.IsPointerDown()) .. ' ' .. tostring(Input.IsBusy())"), "false false");
}

TEST_F(UiAppTest, FadeMovesTheAlphaOfTheObjectsGraphic) {
    platform::SceneObject* o = scene().CreateObject("Glow");
    o->AddComponent<platform::UIRectangle>();
    auto* image = o->AddComponent<platform::UIImage>();
    Run("fade = Tween.Fade(Engine.Find('Glow'), 0, 0.25):SetEase(Tween.Ease.Linear); none = Tween.Fade(Engine.CreateObject('Bare'), 0, 1)");
    // 8 of the 16 frames: alpha is halfway from 1 to 0.
    engine().StepFrames(8);
    EXPECT_FLOAT_EQ(image->GetColor().a, 0.5f);
    engine().StepFrames(8);
    EXPECT_FLOAT_EQ(image->GetColor().a, 0.0f);
    EXPECT_EQ(image->GetColor().r, 1.0f);
    // An object without a graphic has nothing to fade, so Tween.Fade returns nil for it.
    EXPECT_EQ(Run("return tostring(fade.isComplete) .. ' ' .. tostring(none)"), "true nil");
}

TEST_F(UiAppTest, ClickIsATapThroughTheEventSystem) {
    platform::SceneObject* o = scene().CreateObject("Buy");
    int clicks = 0;
    o->AddComponent<platform::Button>()->AddListener([&] { ++clicks; });
    Run("Engine.Click(Engine.Find('Buy')); note(tostring(Input.IsBusy()))");
    // The click is only queued: input is already busy, but the listener runs when the next frame
    // is stepped.
    EXPECT_EQ(clicks, 0);
    engine().Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Seen(), "true");
}

} // namespace
} // namespace velmor
