// A clip's end event calls the script function set on AnimEvents once per assignment.
#include <gtest/gtest.h>

#include "host/ui/AnimEvents.h"
#include "host/ui/UiAppFixture.h"
#include "platform/engine/ClipPlayer.h"

namespace velmor {
namespace {

using platform::AnimationClip;
using platform::ClipPlayer;

class AnimEventsTest : public UiAppTest {
protected:
    // The base SetUp must run first, as it provides the scene and the script state used here.
    // AnimEvents sits on the same object as the ClipPlayer, whose clip events it receives, and
    // scripts reach it as ev.
    void SetUp() override {
        UiAppTest::SetUp();
        object = scene().CreateObject("Popup");
        player = object->AddComponent<ClipPlayer>();
        object->AddComponent<AnimEvents>();
        Run(R"(ev = Engine.Find("Popup"):GetComponent("AnimEvents"))");
    }
    // A quarter-second clip (16 frames) that ends with animationEnd.
    void PlayClip() { player->Play(AnimationClip{"show", 0.25, {{0.25, "animationEnd"}, {0.1, "noSuchMethod"}}}); }
    platform::SceneObject* object = nullptr;
    ClipPlayer* player = nullptr;
};

TEST_F(AnimEventsTest, TheEndEventCallsTheFunctionOnceInTheFrameTheClipEnds) {
    Run(R"(ev.completeFunc = function() note("done @" .. Engine.FrameCount()) end)");
    int64_t start = engine().Time().FrameCount();
    PlayClip();
    // Sixteen frames in 0.25 seconds are 64 per second: after 15 the clip stands at about 0.234
    // and has not ended; the sixteenth reaches 0.25.
    engine().StepFrames(15);
    EXPECT_EQ(Seen(), "");
    engine().StepFrames(1);
    EXPECT_EQ(Seen(), "done @" + std::to_string(start + 16));
    EXPECT_EQ(Run("return tostring(ev.completeFunc)"), "nil");
    PlayClip(); // the second end finds no function
    engine().StepFrames(20);
    EXPECT_EQ(Seen(), "");
}

// The field is emptied before the function is called, so the one assigned inside the call stays.
// The first animationEnd notes "first", the next "second", and the third finds nothing to call.
TEST_F(AnimEventsTest, FiredTwiceFromScriptsCallsOnlyTheFirstTimeAndAFunctionSetInsideTheCallSurvives) {
    Run(R"(
ev.completeFunc = function() note("first"); ev.completeFunc = function() note("second") end end
ev:animationEnd(); ev:animationEnd(); ev:animationEnd()
)");
    EXPECT_EQ(Seen(), "first;second");
}

// The first two ends replay the clip and the third does not. Three plays of 16 frames take about
// 48, well inside the 100 stepped.
TEST_F(AnimEventsTest, AnEventThatReplaysTheClipStartsItAfresh) {
    int ends = 0;
    object->GetComponent<AnimEvents>()->DefineMethod("animationEnd", [&] {
        if (++ends < 3) PlayClip();
    });
    PlayClip();
    engine().StepFrames(100);
    EXPECT_EQ(ends, 3);
    EXPECT_FALSE(player->IsPlaying());
}

} // namespace
} // namespace velmor
