// The wrap list driven by pointer gestures: release snaps by half the viewport, one wrap per
// drag step with its compensation, out-of-range targets, the script calls and their
// animation kinds, the golf swing, the debug lines and the bad set-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "WrapScrollFixture.h"

namespace velmor {
namespace {

// A drag from the starting position, where I0 is at the leading edge of five items.
struct SnapCase {
    const char* name;
    WrapScroll::WrapScrollType type;
    platform::Vec2 drag;
    const char* expected; // the item the listener hears of and that ends at the leading edge
};

class WrapSnapTest : public WrapScrollTest, public ::testing::WithParamInterface<SnapCase> {};

// The limit is half the viewport, 150, although an item is only 100 wide, and it must be exceeded:
// 150 returns to I0, 150.5 goes on by one. To the right, 150.5 wraps I4 and I3 to the front, which
// makes the index of I0 2; the neighbour at index 1 is I4.
TEST_P(WrapSnapTest, ReleaseSnapsToTheCurrentItemOrItsNeighbour) {
    const SnapCase& c = GetParam();
    Build(c.type, 5);
    Drag(Steps(c.drag, 10));
    EXPECT_EQ(Seen(), c.expected);
    Vec2 at = Placed(c.expected);
    EXPECT_FLOAT_EQ(at.x, 0);
    EXPECT_FLOAT_EQ(at.y, 0);
}

constexpr auto H = WrapScroll::WrapScrollType::Horizontal;
constexpr auto V = WrapScroll::WrapScrollType::Vertival;
INSTANTIATE_TEST_SUITE_P(
    Drags, WrapSnapTest,
    ::testing::Values(SnapCase{"LeftByHalf", H, {-150, 0}, "I0"}, SnapCase{"LeftByAHairMore", H, {-150.5f, 0}, "I1"},
                      SnapCase{"RightByHalf", H, {150, 0}, "I0"}, SnapCase{"RightByAHairMore", H, {150.5f, 0}, "I4"},
                      SnapCase{"UpByAHairMore", V, {0, 150.5f}, "I1"}, SnapCase{"DownByAHairMore", V, {0, -150.5f}, "I4"},
                      SnapCase{"UpByHalf", V, {0, 150}, "I0"}),
    [](const auto& test) { return std::string(test.param.name); });

// The first move puts the strip at 350; one wrap takes off the 100 of the moved item and leaves
// 250. The next adds 1 and wraps again: 251 - 100 = 151. I0 then stands third in the list, at 151
// + 200 = 351.
TEST_F(WrapScrollTest, OneDragEventFarPastTheEdgeWrapsOneItemAndTheNextEventsTheRest) {
    Build(Type::Horizontal, 5);
    engine().Service<platform::EventSystem>().AddGesture(DragGesture({{350, 0}, {1, 0}}));
    engine().StepFrames(2); // the press, then the move of 350
    EXPECT_EQ(Order(), "I4,I0,I1,I2,I3");
    EXPECT_FLOAT_EQ(ContentX(), 250);
    EXPECT_FLOAT_EQ(Placed("I0").x, 350); // where the pointer carried it: the wrap is invisible
    engine().Step();                      // one more unit: still past the edge
    EXPECT_EQ(Order(), "I3,I4,I0,I1,I2");
    EXPECT_FLOAT_EQ(ContentX(), 151);
    EXPECT_FLOAT_EQ(Placed("I0").x, 351);
}

// The strip is shifted back by the wrapped item's own width plus the gap, here 40 + 10. Shifting
// by 100, or without the gap, would make the other items jump under the pointer.
TEST_F(WrapScrollTest, CompensationKeepsEveryItemUnderThePointerWithGapsAndMixedSizes) {
    Build(Type::Horizontal, 4, 10);
    // The width changes after the items were laid out, so the list has to be arranged again before
    // strip and positions agree.
    wrap->m_listElts[3]->SetSizeWithCurrentAnchors(platform::UIRectangle::Axis::Horizontal, 40);
    wrap->ArrageItems(); // 100 + 10 + 100 + 10 + 100 + 10 + 40
    EXPECT_FLOAT_EQ(strip->Size().x, 370);
    engine().Service<platform::EventSystem>().AddGesture(DragGesture({{25, 0}}));
    engine().StepFrames(2);
    EXPECT_EQ(Order(), "I3,I0,I1,I2");
    EXPECT_FLOAT_EQ(ContentX(), 25 - 50);
    EXPECT_FLOAT_EQ(Placed("I0").x, 25);
    EXPECT_FLOAT_EQ(Placed("I3").x, -25);
}

// The strip is 500 long in a viewport of 300, so it can go 200 before its end comes into view, and
// a drag of 350 brings two wraps: -350 + 200 = -150. Each takes the index down by one without
// bringing it back into 0 to 4. The target -1 names no item, so nothing moves and the listener is
// not called.
TEST_F(WrapScrollTest, ASnapTargetOutsideTheListLeavesTheStripWhereItWasReleased) {
    Build(Type::Horizontal, 5);
    Drag(Steps({-350, 0}, 10)); // two wraps take the index to -2; the snap target is -1
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(wrap->CurrentIndex(), -2);
    EXPECT_FLOAT_EQ(ContentX(), -150);
    engine().StepFrames(5);
    EXPECT_FLOAT_EQ(ContentX(), -150);
}

TEST_F(WrapScrollTest, DragsDoNothingWhenDisabledWhileScriptScrollsStillWork) {
    Build(Type::Horizontal, 5);
    wrap->enableDrag = false;
    Drag(Steps({-250, 0}, 10));
    EXPECT_FLOAT_EQ(ContentX(), 0);
    EXPECT_EQ(Order(), "I0,I1,I2,I3,I4");
    Run("wrap:ScrollToIndex(2)");
    Run("wrap:ScrollToItem('I4')");
    EXPECT_EQ(Seen(), "I2;I4");
    // I4 is still at index 4, so its place is -400. A script's scroll goes there even though the
    // strip then ends 100 into the viewport, and it wraps nothing.
    EXPECT_FLOAT_EQ(ContentX(), -400);
}

struct AnimateCase {
    const char* name;
    WrapScroll::WrapScrollType type;
    const char* animate; // Lua expression
    float contentAfter;  // on the axis, right after the call
};

// The expected position is read on the axis of the list's type; on a vertical list, scrolling
// forward makes it positive.
class WrapAnimateKindTest : public WrapScrollTest, public ::testing::WithParamInterface<AnimateCase> {};

// None and a negative kind jump to the item, and so does Golf on a vertical list. Kind 2 leaves
// the strip at 0 but still sets the index and tells the listener.
TEST_P(WrapAnimateKindTest, JumpsOrStaysButAlwaysSetsTheIndexAndTellsTheListener) {
    const AnimateCase& c = GetParam();
    Build(c.type, 5);
    Run(std::string("wrap:ScrollToIndex(2, ") + c.animate +
        ", 1.0, function() note('mid') end, function() note('end') end)");
    EXPECT_EQ(Seen(), "I2");
    EXPECT_EQ(wrap->CurrentIndex(), 2);
    EXPECT_FLOAT_EQ(c.type == Type::Horizontal ? ContentX() : ContentY(), c.contentAfter);
    engine().StepFrames(80); // past the whole swing: neither function is ever called
    // Seen hands over the notes and clears them, so an empty string means nothing was noted since
    // the call above.
    EXPECT_EQ(Seen(), "");
    EXPECT_FLOAT_EQ(c.type == Type::Horizontal ? ContentX() : ContentY(), c.contentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WrapAnimateKindTest,
    ::testing::Values(AnimateCase{"None", H, "WrapScroll.WrapScrollAnimateType.None", -200},
                      AnimateCase{"Negative", H, "-1", -200}, AnimateCase{"TwoMovesNothing", H, "2", 0},
                      AnimateCase{"GolfOnAVerticalListJumps", V, "WrapScroll.WrapScrollAnimateType.Golf", 200}),
    [](const auto& test) { return std::string(test.param.name); });

// The target is -300, so the back-swing goes the other way, to +30, before the strip passes the
// target and settles on it.
TEST_F(WrapScrollTest, GolfSwingsBackPastAndOntoTheTargetWithMidAndEndCalls) {
    Build(Type::Horizontal, 5);
    Run("wrap:ScrollToIndex(3, WrapScroll.WrapScrollAnimateType.Golf, 1.0, "
        "function() note('mid @' .. Engine.FrameCount()) end, function() note('end @' .. Engine.FrameCount()) end)");
    const int64_t start = engine().Time().FrameCount();
    EXPECT_EQ(Seen(), "I3"); // the listener hears at once
    float highest = 0, lowest = 0;
    // 70 frames are more than the 64 that the duration of 1.0 takes, so the strip has come to rest
    // by the end. The extremes are collected on the way because the swing shows only between
    // frames.
    for (int i = 0; i < 70; ++i) {
        engine().Step();
        highest = std::max(highest, ContentX());
        lowest = std::min(lowest, ContentX());
    }
    EXPECT_FLOAT_EQ(highest, 30); // the back-swing: a tenth of the viewport
    EXPECT_LT(lowest, -310); // past the target, by up to the same
    EXPECT_GE(lowest, -330.01f);
    EXPECT_FLOAT_EQ(ContentX(), -300);
    // 0.3 s and 0.7 s at 64 frames a second: the 20th and the 45th frame after the call.
    EXPECT_EQ(Seen(), "mid @" + std::to_string(start + 20) + ";end @" + std::to_string(start + 45));
}

// The search follows the list's present order, not the order in which items were added, so the
// same name can lead to another item after a wrap.
TEST_F(WrapScrollTest, ScrollToItemByNamePicksTheFirstInTheCurrentOrder) {
    Build(Type::Horizontal, 5);
    items[1]->SetName("Twin");
    items[4]->SetName("Twin");
    Run("wrap:ScrollToItem('Twin')");
    EXPECT_EQ(wrap->CurrentIndex(), 1);
    EXPECT_FLOAT_EQ(ContentX(), -100);
    // A drag right wraps the last item to the front: now the other twin comes first.
    engine().Service<platform::EventSystem>().AddGesture(DragGesture({{120, 0}}));
    engine().StepFrames(4);
    // Throws away what the release noted, so the last comparison holds only the script calls that
    // follow.
    Seen();
    Run("wrap:ScrollToItem('Twin')");
    EXPECT_EQ(wrap->m_listElts[0]->Owner().Name(), "Twin");
    EXPECT_EQ(wrap->CurrentIndex(), 0);
    EXPECT_FLOAT_EQ(Placed("I0").x, 100); // the front twin is items[4], at the leading edge
    // An item can be given as an object too. After the wrap the order is I4, I0, I1, I2, I3 by
    // original names, so I2 has index 3.
    Run("wrap:ScrollToItem(Engine.Find('View/Strip/I2'))");
    EXPECT_EQ(wrap->CurrentIndex(), 3);
    // An unknown name and indices on either side of the list are passed over: no note, no change
    // of index.
    Run("wrap:ScrollToItem('nobody'); wrap:ScrollToIndex(5); wrap:ScrollToIndex(-1)");
    EXPECT_EQ(Seen(), "Twin;I2");
    EXPECT_EQ(wrap->CurrentIndex(), 3);
}

// An added item becomes a child of the strip but keeps its place in the scene until the next
// ArrageItems. That is why the strip's size stays at the 300 of the first three items, even after
// clearing.
TEST_F(WrapScrollTest, AddingLeavesItemsInPlaceAndClearingLeavesIndexPositionAndSize) {
    Build(Type::Horizontal, 3);
    Run("wrap:ScrollToIndex(2)");
    platform::SceneObject* extra = scene().CreateObject("Extra");
    TopLeft(extra, {100, 100})->SetAnchoredPosition({7, -9});
    platform::Vec3 before = extra->Position();
    wrap->AddListItem(extra);
    EXPECT_EQ(extra->Parent(), strip->OwnerRef().Get());
    EXPECT_FLOAT_EQ(extra->Position().x, before.x);
    EXPECT_FLOAT_EQ(extra->Position().y, before.y);
    wrap->ClearItems();
    // The cleared items are counted only after a frame has run, when their destruction has taken
    // effect.
    engine().Step();
    EXPECT_EQ(strip->Owner().ChildCount(), 0u);
    EXPECT_TRUE(wrap->m_listElts.empty());
    EXPECT_EQ(wrap->CurrentIndex(), 2);
    EXPECT_FLOAT_EQ(ContentX(), -200);
    EXPECT_FLOAT_EQ(strip->Size().x, 300);
}

// Asks for a gap of 10 to show that an empty list is 0 long and not -10, as counting one gap fewer
// than items would give.
TEST_F(WrapScrollTest, AnEmptyListHasSizeZeroAndADragMovesAndWrapsNothing) {
    Build(Type::Horizontal, 0, 10);
    EXPECT_FLOAT_EQ(strip->Size().x, 0);
    Drag(Steps({120, 0}, 10));
    EXPECT_FLOAT_EQ(ContentX(), 0);
    EXPECT_EQ(wrap->CurrentIndex(), 0);
    EXPECT_EQ(Seen(), "");
}

TEST_F(WrapScrollTest, DebugLinesCarrySecondsATabAndTheMessage) {
    Build(Type::Horizontal, 5);
    Drag({{20, 0}});
    std::vector<std::string> lines;
    // Only lines with a tab belong to the widget's debug output; other log lines are left out.
    for (const auto& l : Logged(platform::LogType::Log))
        if (l.find('\t') != std::string::npos) lines.push_back(l);
    ASSERT_EQ(lines.size(), 6u);
    const std::regex form(R"(^\.\d{3}\t.+$)"); // under a second: no leading zero
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, form)) << l;
    auto message = [&](size_t i) { return lines[i].substr(lines[i].find('\t') + 1); };
    EXPECT_EQ(message(0), "OnBeginDrag (0.00, 0.00, 0.00) while begin (0.00, 0.00)");
    EXPECT_EQ(message(1), "this.content moved (20.00, 0.00)");
    EXPECT_EQ(message(2), "this.content moved to (20.00, 0.00, 0.00)");
    // The wrap of I4 takes 100 off both the position, 20 to -80, and the remembered start, 0 to
    // -100. Their difference stays at the 20 really dragged, under half the viewport, so the
    // release returns to I0, now at index 1.
    EXPECT_EQ(message(3), "this.content set to (-80.00, 0.00, 0.00)");
    EXPECT_EQ(message(4), "OnEndDrag (-80.00, 0.00, 0.00) while begin (-100.00, 0.00)");
    EXPECT_EQ(message(5), "ScrollToIndex 1");
}

// The widget releases the function itself, and the test's own handle shows it by turning false. A
// handle passed in is therefore of no use once another listener replaces it or the widget is
// destroyed.
TEST_F(WrapScrollTest, AReplacedListenerIsReleasedAtOnceAndTheLastOneWithTheWidget) {
    Build(Type::Horizontal, 3);
    Run("function first() end function second() end");
    platform::lua::LuaFunction first = lua->GetLuaState()->GetFunction("first");
    platform::lua::LuaFunction second = lua->GetLuaState()->GetFunction("second");
    wrap->SetItemsChangeListener(first);
    wrap->SetItemsChangeListener(second);
    EXPECT_FALSE(static_cast<bool>(first));
    EXPECT_TRUE(static_cast<bool>(second));
    scene().DestroyImmediate(view);
    EXPECT_FALSE(static_cast<bool>(second));
}

// Build has already added items, arranged them and set a listener by the time the errors are read,
// so the single error also shows that those calls add none.
TEST_F(WrapScrollTest, AMissingContentLogsOneErrorNamingTheObjectAndDoesNothing) {
    Build(Type::Horizontal, 2, 0, false);
    auto errors = Logged(platform::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "WrapScroll on View: content is not set");
    Drag(Steps({-200, 0}, 10));
    Run("wrap:ScrollToIndex(0); wrap:ArrageItems()");
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(Logged(platform::LogType::Error).size(), 1u);
}

TEST_F(WrapScrollTest, AnItemDestroyedByAScriptLeavesTheRingInsteadOfBreakingTheNextWrap) {
    Build(Type::Horizontal, 4);
    Run("Engine.Destroy(Engine.Find('View/Strip/I3'))");
    // The destroyed item has to be gone before the drag starts, so a frame runs first.
    engine().Step();
    Drag({{30, 0}}); // wraps the last live item, I2
    // I2 goes to the front, which puts the strip at 30 - 100 = -70 and I0 at index 1. A dead entry
    // left at the end of the list would have been taken instead.
    EXPECT_EQ(Order(), "I2,I0,I1");
    EXPECT_EQ(Seen(), "I0"); // the release snaps back to it
    EXPECT_FLOAT_EQ(Placed("I0").x, 0);
}

TEST_F(WrapScrollTest, ScriptsReadAndWriteTheFieldsAndSeeTheAnimationKinds) {
    Build(Type::Vertival, 3);
    // Three items of 100 with two gaps of 5 make 310. The new padding is followed by ArrageItems,
    // which lays the items out with it.
    EXPECT_EQ(Run("wrap.Padding = 5; wrap:ArrageItems(); return wrap.content.height"), "310");
    // Scripts count the items from 1, so the first is I0. Enum fields are written and read as
    // plain numbers, while the animation kinds are objects that convert both ways.
    EXPECT_EQ(Run("return #wrap.m_listElts .. ' ' .. wrap.m_listElts[1].name"), "3 I0");
    EXPECT_EQ(Run("wrap.scrollType = 1; wrap.enableDrag = false; return wrap.scrollType"), "1");
    EXPECT_EQ(wrap->scrollType, Type::Horizontal);
    EXPECT_FALSE(wrap->enableDrag);
    EXPECT_EQ(Run("return tostring(WrapScroll.WrapScrollAnimateType.IntToEnum(1))"), "Golf");
    EXPECT_EQ(Run("return WrapScroll.WrapScrollAnimateType.None:ToInt()"), "0");
}

} // namespace
} // namespace velmor
