// Pictures of the scroll widgets in motion: a horizontal wrap list mid-drag, just after an
// item wrapped from the back to the front, and a pager half-way between two pages. The
// drags are real pointer gestures held before their release.
#include <gtest/gtest.h>

#include "host/ui/ScrollPage.h"
#include "host/ui/WrapScroll.h"
#include "platform/input/EventSystem.h"
#include "platform/render/GlesRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/ScrollView.h"
#include "support/EngineFixture.h"
#include "support/PictureCompare.h"

namespace velmor {
namespace {

using namespace platform;

const Color kColors[] = {{0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.8f, 0.3f, 1}, {0.2f, 0.4f, 0.9f, 1},
                         {0.9f, 0.8f, 0.2f, 1}, {0.7f, 0.3f, 0.8f, 1}};

class ScrollPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseSoftwareRendering(); }
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
    SceneObject* root = nullptr;

    void SetUp() override {
        EngineOptions o = test::TestEngineOptions(dir);
        o.profile.device.screenWidth = 320;
        o.profile.device.screenHeight = 120;
        engine = std::make_unique<Engine>(o);
        engine->Time().SetFrameDuration(1.0 / 64);
        root = engine->GetScene().CreateObject("Canvas");
        root->AddComponent<Canvas>();
        UIImage* back = Place("Back", root, {0, 0}, {320, 120}, {0, 0})->Owner().AddComponent<UIImage>();
        back->SetColor({0.1f, 0.1f, 0.12f, 1});
    }

    // A rectangle anchored and pivoted at `anchor` of its parent.
    UIRectangle* Place(const std::string& name, SceneObject* parent, Vec2 at, Vec2 size, Vec2 anchor) {
        SceneObject* o = engine->GetScene().CreateObject(name, parent);
        auto* r = o->AddComponent<UIRectangle>();
        r->SetAnchorMin(anchor);
        r->SetAnchorMax(anchor);
        r->SetPivot(anchor);
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(at);
        return r;
    }
    UIImage* Tile(const std::string& name, SceneObject* parent, Vec2 size, Color c) {
        UIImage* img = Place(name, parent, {0, 0}, size, {0, 1})->Owner().AddComponent<UIImage>();
        img->SetColor(c);
        return img;
    }
    // Presses on `target` and moves by each delta, one frame apart, without letting go.
    void Hold(SceneObject* target, const std::vector<Vec2>& deltas) {
        Gesture g;
        PointerEvent e;
        e.target = Ref<SceneObject>(target);
        e.position = {160, 60};
        g.push_back({e});
        e.action = PointerAction::Move;
        for (Vec2 d : deltas) {
            e.position = e.position + d;
            g.push_back({e, 1});
        }
        engine->Service<EventSystem>().AddGesture(g);
        engine->StepFrames(static_cast<int64_t>(deltas.size()) + 1);
    }
    Image Picture() {
        DrawList list = BuildSceneDrawList(*engine);
        list.clearColor = {0, 0, 0, 1};
        return engine->Service<GlesRenderer>().Draw(list);
    }
};

TEST_F(ScrollPictureTest, AWrapListMidDrag) {
    // A viewport 200 x 60 at (60, 30) holding five tiles of 60 with gaps of 10.
    UIRectangle* view = Place("View", root, {60, 90}, {200, 60}, {0, 0});
    view->SetPivot({0, 1}); // top-left: the strip's position 0 shows the first tile at its left edge
    view->SetAnchoredPosition({60, 90});
    UIImage* frame = view->Owner().AddComponent<UIImage>();
    frame->SetColor({0.25f, 0.25f, 0.3f, 1});
    UIRectangle* strip = Place("Strip", &view->Owner(), {0, 0}, {10, 60}, {0, 1});
    view->Owner().SetActive(false);
    auto* wrap = view->Owner().AddComponent<WrapScroll>();
    wrap->content = Ref<UIRectangle>(strip);
    wrap->viewport = Ref<UIRectangle>(view);
    wrap->scrollType = WrapScroll::WrapScrollType::Horizontal;
    wrap->SetPadding(10);
    view->Owner().SetActive(true);
    for (int i = 0; i < 5; ++i) {
        UIImage* tile = Tile("T" + std::to_string(i), root, {60, 60}, kColors[i]);
        wrap->AddListItem(&tile->Owner());
    }
    wrap->ArrageItems();
    Hold(&view->Owner(), {{20, 0}, {15, 0}}); // right by 15 after the threshold move: the last tile wrapped
    ASSERT_EQ(wrap->m_listElts.front()->Owner().Name(), "T4");
    EXPECT_TRUE(test::MatchesPicture(Picture(), "host/ui/pictures/wrap_list_mid_drag.png", {2, 20}));
}

TEST_F(ScrollPictureTest, APagerBetweenPages) {
    UIRectangle* view = Place("Pager", root, {60, 30}, {200, 60}, {0, 0});
    UIImage* frame = view->Owner().AddComponent<UIImage>();
    frame->SetColor({0.25f, 0.25f, 0.3f, 1});
    UIRectangle* pages = Place("Pages", &view->Owner(), {0, 0}, {600, 60}, {0, 1});
    for (int i = 0; i < 3; ++i) {
        UIRectangle* r = Tile("P" + std::to_string(i), &pages->Owner(), {180, 50}, kColors[i])->Rectangle();
        r->SetAnchoredPosition({200.0f * i + 10, -5});
    }
    auto* scroll = view->Owner().AddComponent<ScrollView>();
    scroll->content = Ref<UIRectangle>(pages);
    scroll->vertical = false;
    scroll->inertia = false;
    auto* pager = view->Owner().AddComponent<ScrollPage>();
    engine->Step();
    Hold(&view->Owner(), {{-20, 0}, {-50, 0}, {-50, 0}}); // half-way to page 1
    EXPECT_TRUE(pager->isDrag);
    EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 0.25, 1e-4);
    EXPECT_TRUE(test::MatchesPicture(Picture(), "host/ui/pictures/pager_between_pages.png", {2, 20}));
}

} // namespace
} // namespace velmor
