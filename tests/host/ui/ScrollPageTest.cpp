// The pager and the routing scroll view driven by pointer gestures: nearest page and flick
// on release, easing on fixed steps, the script calls and their bounds, the page recount,
// the end-of-frame LocatePage, the callbacks, and the hand-off of cross-axis drags.
#include <gtest/gtest.h>

#include <cmath>

#include "host/ui/ScrollPage.h"
#include "host/ui/ScrollRectEx.h"
#include "host/ui/UiAppFixture.h"
#include "platform/input/EventSystem.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/LuaValue.h"
#include "support/Gestures.h"

namespace velmor {
namespace {

using platform::Vec2;

// A rectangle whose anchors and pivot sit at `anchor`, at anchored position 0.
platform::UIRectangle* MakeRect(platform::SceneObject* o, Vec2 size, Vec2 anchor = {0.5f, 0.5f}) {
    auto* r = o->AddComponent<platform::UIRectangle>();
    r->SetAnchorMin(anchor);
    r->SetAnchorMax(anchor);
    r->SetPivot(anchor);
    r->SetSizeDelta(size);
    r->SetAnchoredPosition({0, 0});
    return r;
}

// Drags begin with a first move past the threshold, which the scroll view takes as the
// drag's starting point: it moves the content by the later moves only.
class PagerTest : public UiAppTest {
protected:
    platform::SceneObject* pager = nullptr;
    platform::SceneObject* content = nullptr;
    platform::ScrollView* view = nullptr;
    ScrollPage* page = nullptr;

    // A horizontal pager 300 wide over `count` pages of 300 (content 300 x count, at page 0).
    void Build(int count, bool inertia, bool withScrollView = true) {
        pager = scene().CreateObject("Pager");
        MakeRect(pager, {300, 300});
        content = scene().CreateObject("Pages", pager);
        MakeRect(content, {300.0f * count, 300}, {0, 0.5f});
        for (int i = 0; i < count; ++i) MakeRect(scene().CreateObject("P" + std::to_string(i), content), {300, 300});
        if (withScrollView) {
            view = pager->AddComponent<platform::ScrollView>();
            view->content = platform::Ref<platform::UIRectangle>(content->GetComponent<platform::UIRectangle>());
            view->vertical = false;
            view->inertia = inertia;
        }
        page = pager->AddComponent<ScrollPage>();
        lua->GetLuaState()->SetGlobal("page", platform::lua::LuaValue::Object(page));
        Run("page.OnPageChanged = function(n, k) note('changed ' .. n .. ' ' .. k) end");
        engine().StepFrames(2); // the first fixed step (0.02 s) counts the pages
    }

    void Drag(const std::vector<Vec2>& deltas) {
        engine().Service<platform::EventSystem>().AddGesture(test::DragGesture(pager, {400, 400}, deltas));
        engine().StepFrames(static_cast<int64_t>(deltas.size()) + 2);
    }
    float Position() { return view->HorizontalNormalizedPosition(); }
};

struct ReleaseCase {
    const char* name;
    int pages;
    int startPage;
    bool inertia;
    std::vector<Vec2> drag;
    int expectedPage;
    const char* raised;
};

class PagerReleaseTest : public PagerTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(PagerReleaseTest, ReleaseChoosesThePageAndEasesThere) {
    const ReleaseCase& c = GetParam();
    Build(c.pages, c.inertia);
    if (c.startPage) {
        page->LocatePage(c.startPage);
        engine().Step();
    }
    Drag(c.drag);
    EXPECT_EQ(page->currentPageIndex, c.expectedPage);
    EXPECT_EQ(Seen(), c.raised);
    EXPECT_FLOAT_EQ(page->TargetNormalizedPosition(), c.pages > 1 ? c.expectedPage / float(c.pages - 1) : 0);
    engine().StepFrames(60);
    // (One page fills the view: its normalized position says only which side is ahead.)
    if (c.pages > 1) {
        EXPECT_NEAR(Position(), page->TargetNormalizedPosition(), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Releases, PagerReleaseTest,
    ::testing::Values(
        // p = 0.3 at rest: page 1 is nearer.
        ReleaseCase{"NearestPage", 3, 0, false, {{-20, 0}, {-60, 0}, {-60, 0}, {-60, 0}}, 1, "changed 3 1"},
        // p = 0.25, exactly between pages 0 and 1: the lower wins.
        ReleaseCase{"TieGoesLow", 3, 0, false, {{-20, 0}, {-50, 0}, {-50, 0}, {-50, 0}}, 0, ""},
        // p = 0.1 but flung to the left: one page on.
        ReleaseCase{"FlickMovesOnePage", 3, 0, true, {{-20, 0}, {-30, 0}, {-30, 0}}, 1, "changed 3 1"},
        // A flick from the last page toward further pages stays there.
        ReleaseCase{"FlickPastTheLastStays", 3, 2, true, {{-30, 0}, {-30, 0}}, 2, ""},
        // One page: no flick, the target is 0.
        ReleaseCase{"OnePage", 1, 0, true, {{-30, 0}, {-30, 0}}, 0, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PagerTest, ScriptMovesStayInRangeAndNeverRaiseTheChange) {
    Build(3, false);
    EXPECT_EQ(Run("return page:MoveNext()"), "1");
    EXPECT_EQ(Run("return page:MoveNext()"), "2");
    EXPECT_EQ(Run("return page:MoveNext()"), "2");
    EXPECT_FLOAT_EQ(page->TargetNormalizedPosition(), 1);
    EXPECT_EQ(Run("return page:MovePage(-4)"), "0");
    EXPECT_EQ(Run("return page:MovePrevious()"), "0");
    EXPECT_EQ(Run("return page:MovePage(7)"), "2");
    Run("page:ResetPos()");
    EXPECT_EQ(page->currentPageIndex, 0);
    EXPECT_FLOAT_EQ(page->TargetNormalizedPosition(), 0);
    EXPECT_EQ(Seen(), "");
}

TEST_F(PagerTest, LocatePagePutsTheContentOnThePageAtTheEndOfTheFrame) {
    Build(3, false);
    EXPECT_EQ(Run("return page:LocatePage(2)"), "2");
    EXPECT_FLOAT_EQ(Position(), 0); // not yet
    engine().Step();
    EXPECT_FLOAT_EQ(Position(), 1); // straight there, no easing
    EXPECT_EQ(Seen(), "");
}

TEST_F(PagerTest, EasingCoversTheShareOfTheDistanceSetBySmootingPerFixedStep) {
    Build(3, false);
    page->smooting = 10; // 0.02 s x 10: a fifth of what is left per fixed step
    page->MovePage(2);
    engine().Time().SetFrameDuration(0.02); // one fixed step per frame
    engine().Step();
    EXPECT_NEAR(Position(), 0.2, 1e-4);
    engine().Step();
    EXPECT_NEAR(Position(), 0.36, 1e-4);
}

TEST_F(PagerTest, AnInactivePageMovesThePositionsAtTheNextFixedStepNotTheIndex) {
    Build(3, false);
    page->MovePage(2);
    content->Find("P1")->SetActive(false);
    EXPECT_EQ(page->Pages().size(), 3u);
    engine().Step();
    EXPECT_EQ(page->Pages(), (std::vector<float>{0, 1}));
    EXPECT_EQ(page->currentPageIndex, 2);
}

TEST_F(PagerTest, WithNoPageAReleaseOrAMoveSetsNothing) {
    Build(0, false);
    Run("page.endDrag = function() note('end') end");
    page->currentPageIndex = 3;
    Drag({{-30, 0}, {-30, 0}});
    EXPECT_EQ(Seen(), "end");
    EXPECT_EQ(page->currentPageIndex, 3);
    EXPECT_EQ(Run("return page:MoveNext()"), "-1");
    EXPECT_EQ(Run("return page:MovePrevious()"), "-1");
    EXPECT_EQ(Run("return page:MovePage(0)"), "-1");
    EXPECT_EQ(Run("return page:LocatePage(0)"), "-1");
    EXPECT_EQ(page->currentPageIndex, 3);
}

TEST_F(PagerTest, DragCallbacksAndTheFixFlag) {
    Build(3, false);
    Run("page.beginDrag = function() note('begin ' .. tostring(page.isDrag)) end\n"
        "page.endDrag = function() note('end ' .. tostring(page.isDrag)) end");
    Drag({{-30, 0}});
    EXPECT_EQ(Seen(), "begin true;end false");
    page->fix = true;
    Drag({{-20, 0}, {-200, 0}});
    EXPECT_EQ(Seen(), "");
    EXPECT_FALSE(page->isDrag);
    engine().StepFrames(60); // the easing pulls the content back to the target
    EXPECT_NEAR(Position(), 0, 0.01);
}

TEST_F(PagerTest, WithoutAScrollViewOneErrorNamesTheObjectAndTheMovesReturnMinusOne) {
    Build(3, false, false);
    auto errors = Logged(platform::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ScrollPage on Pager: scroll view is not set");
    EXPECT_EQ(Run("return page:MoveNext()"), "-1");
}

// --- the routing scroll view --------------------------------------------------------------

class DragRecorder : public platform::Component,
                     public platform::BeginDragHandler,
                     public platform::DragHandler,
                     public platform::EndDragHandler {
public:
    explicit DragRecorder(std::string* log, std::string tag) : m_Log(log), m_Tag(std::move(tag)) {}
    void OnBeginDrag(platform::PointerEventData&) override { *m_Log += m_Tag + ":begin "; }
    void OnDrag(platform::PointerEventData&) override { *m_Log += m_Tag + ":drag "; }
    void OnEndDrag(platform::PointerEventData&) override { *m_Log += m_Tag + ":end "; }

private:
    std::string* m_Log;
    std::string m_Tag;
};

struct RouteCase {
    const char* name;
    std::vector<Vec2> drag;
    const char* ancestors; // what the ancestors heard
    float contentMoved;    // how far the list's own content went
};

class RouteTest : public UiAppTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, CrossAxisDragsGoToEveryAncestorUntilTheyEnd) {
    const RouteCase& c = GetParam();
    std::string heard;
    platform::SceneObject* root = scene().CreateObject("Root");
    root->AddComponent<DragRecorder>(&heard, "root");
    platform::SceneObject* outer = scene().CreateObject("Outer", root);
    outer->AddComponent<DragRecorder>(&heard, "outerA");
    outer->AddComponent<DragRecorder>(&heard, "outerB");
    platform::SceneObject* list = scene().CreateObject("List", outer);
    MakeRect(list, {300, 300});
    platform::SceneObject* strip = scene().CreateObject("Strip", list);
    auto* stripRect = MakeRect(strip, {900, 300}, {0, 0.5f});
    auto* ex = list->AddComponent<ScrollRectEx>();
    ex->content = platform::Ref<platform::UIRectangle>(stripRect);
    ex->vertical = false; // scrolls only horizontally
    ex->inertia = false;

    platform::Gesture g;
    platform::PointerEvent e;
    e.target = platform::Ref<platform::SceneObject>(list);
    e.position = {400, 400};
    g.push_back({e});
    e.action = platform::PointerAction::Move;
    for (Vec2 d : c.drag) {
        e.position = e.position + d;
        g.push_back({e, 1});
    }
    e.action = platform::PointerAction::Release;
    g.push_back({e, 1});
    engine().Service<platform::EventSystem>().AddGesture(g);
    engine().StepFrames(static_cast<int64_t>(c.drag.size()) + 1);
    EXPECT_TRUE(ex->RoutesToParent() == (std::string(c.ancestors) != ""));
    engine().Step();
    EXPECT_EQ(heard, c.ancestors);
    EXPECT_FLOAT_EQ(strip->LocalPosition().x - (-150), c.contentMoved);
    EXPECT_FALSE(ex->RoutesToParent());
}

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTest,
    ::testing::Values(
        // Mostly vertical, later horizontal: handed on from begin to end, the list stays.
        RouteCase{"VerticalThenHorizontal",
                  {{5, 30}, {-40, 0}},
                  "outerA:begin outerB:begin root:begin outerA:drag outerB:drag root:drag outerA:drag outerB:drag "
                  "root:drag outerA:end outerB:end root:end ",
                  0},
        RouteCase{"Horizontal", {{-30, 5}, {-10, 0}}, "", -10},
        // Equal magnitudes never route.
        RouteCase{"Diagonal", {{-20, 20}, {-15, 0}}, "", -15}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace velmor
