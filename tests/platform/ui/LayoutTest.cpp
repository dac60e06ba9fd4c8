/*
 * Checks how a rectangle's anchors, pivot, size delta and anchored position turn into local and
 * world placement, and how the canvas scales it all to the screen. The fixture's canvas covers a
 * 400 x 300 screen, and NewRect puts rectangles on it or under a given parent. Tests write one
 * view of the placement and read the others, so the views must stay in step after writes to the
 * rectangle, its object or its parent. Canvas settings are plain fields that take effect through
 * Refresh, while a changed screen size is picked up by stepping a frame.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"

using namespace velmor::platform;
using velmor::test::CanvasTest;

namespace {

// The size is the anchor span times the parent's size plus sizeDelta. The pivot point lies at the
// pivot's fraction of the anchor span plus the anchored position, and the rectangle extends around
// it. In the last row the span runs from x 100 to 300, so the width is 200 and the pivot point is
// at 100 + 0.25 * 200 = 150. The left edge is then 150 - 0.25 * 200 = 100.
struct CornerCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Rect world; // expected, on the 400 x 300 screen
};

// The canvas covers the screen: (0, 0) to (400, 300) in world units.
const CornerCase kCorners[] = {
    {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {150, 125, 100, 50}},
    {"centred, moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {100, 50}, {160, 105, 100, 50}},
    {"bottom-left corner, pivot there", {0, 0}, {0, 0}, {0, 0}, {5, 6}, {40, 30}, {5, 6, 40, 30}},
    {"top-right corner, pivot there", {1, 1}, {1, 1}, {1, 1}, {-5, -6}, {40, 30}, {355, 264, 40, 30}},
    {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20, 380, 260}},
    {"stretched, pivot top-left", {0, 0}, {1, 1}, {0, 1}, {10, -10}, {-20, -20}, {10, 10, 380, 280}},
    {"bottom strip", {0, 0}, {1, 0.25f}, {0.5f, 0}, {0, 0}, {0, 0}, {0, 0, 400, 75}},
    {"right column, pivot right", {1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {60, 0}, {340, 0, 60, 300}},
    {"half-way anchors, offset pivot", {0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 0.5f}, {0, 0}, {0, 20}, {100, 140, 200, 20}},
};

// Joins the canvas fixture with the table parameter, so each row runs as a test of its own on a
// new canvas.
class Corners : public CanvasTest, public ::testing::WithParamInterface<CornerCase> {};

} // namespace

TEST_P(Corners, WorldCornersFollowAnchorsPivotAndSize) {
    const CornerCase& c = GetParam();
    UIRectangle* r = NewRect("R");
    r->SetAnchorMin(c.anchorMin);
    r->SetAnchorMax(c.anchorMax);
    r->SetPivot(c.pivot);
    r->SetSizeDelta(c.sizeDelta);
    r->SetAnchoredPosition(c.anchored);
    auto w = r->WorldCorners();
    EXPECT_EQ(r->WorldRect(), c.world);
    // The corners run clockwise from the bottom left, and code that indexes them depends on that
    // order.
    EXPECT_EQ((Vec2{w[0].x, w[0].y}), (Vec2{c.world.x, c.world.y})) << "bottom-left";
    EXPECT_EQ((Vec2{w[1].x, w[1].y}), (Vec2{c.world.x, c.world.yMax()})) << "top-left";
    EXPECT_EQ((Vec2{w[2].x, w[2].y}), (Vec2{c.world.xMax(), c.world.yMax()})) << "top-right";
    EXPECT_EQ((Vec2{w[3].x, w[3].y}), (Vec2{c.world.xMax(), c.world.y})) << "bottom-right";
    EXPECT_EQ(r->AnchoredPosition(), c.anchored);
}

INSTANTIATE_TEST_SUITE_P(Table, Corners, ::testing::ValuesIn(kCorners),
                         [](const auto& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. "centred, moved" becomes
                             // "centred__moved".
                             std::string n = test.param.name;
                             // The cast to unsigned char is needed because isalnum is undefined
                             // for negative values, which a plain char can hold.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(CanvasTest, AnchoredAndLocalPositionAgreeAfterEveryKindOfWrite) {
    UIRectangle* panel = NewRect("Panel");
    panel->SetAnchorMin({0, 0});
    panel->SetAnchorMax({1, 1});
    panel->SetSizeDelta({-100, -100}); // 300 x 200, centred
    UIRectangle* r = NewRect("Item", &panel->Owner());
    r->SetAnchorMin({0, 1});
    r->SetAnchorMax({0, 1}); // top-left of the panel: (-150, 100) from its centre
    r->SetPivot({0, 1});
    r->SetSizeDelta({50, 20});
    SceneObject& o = r->Owner();

    // The reference point is the panel's top-left corner; both views describe one placement.
    auto agree = [&](Vec2 anchored, const char* step) {
        // The panel's centre is at (200, 150) in the world and its top-left corner at (-150, 100)
        // from there. Local positions are therefore offset by (-150, 100) and world positions by
        // (50, 250) from the anchored one.
        EXPECT_EQ(r->AnchoredPosition(), anchored) << step;
        EXPECT_EQ((Vec2{o.LocalPosition().x, o.LocalPosition().y}), (Vec2{-150 + anchored.x, 100 + anchored.y})) << step;
        EXPECT_EQ((Vec2{o.Position().x, o.Position().y}), (Vec2{50 + anchored.x, 250 + anchored.y})) << step;
    };
    agree({0, 0}, "after the anchors");
    r->SetAnchoredPosition({10, -5});
    agree({10, -5}, "anchored position written");
    // (-120, 90) less the corner at (-150, 100) gives the anchored position (30, -10).
    o.SetLocalPosition({-120, 90, 0});
    agree({30, -10}, "local position written");
    r->SetLocalPosition({-150, 100, 3});
    agree({0, 0}, "local position written through the rectangle");
    EXPECT_EQ(o.LocalPosition().z, 3);
    // (60, 240) less the corner's world position (50, 250) gives (10, -10).
    o.SetPosition({60, 240, 0});
    agree({10, -10}, "world position written");
    r->SetSizeDelta({80, 40});
    agree({10, -10}, "size changed");
    r->SetPivot({0.5f, 0.5f});
    agree({10, -10}, "pivot changed: the anchored position stays, the rectangle moves");
    // The pivot point stays at (60, 240) but is now the middle of the 80 x 40 rectangle, so the
    // bottom-left corner is at (60 - 40, 240 - 20).
    EXPECT_EQ(r->WorldRect(), (Rect{20, 220, 80, 40}));

    // The parent grows: the child keeps its anchored position against the new corner.
    panel->SetSizeDelta({0, 0}); // now 400 x 300
    EXPECT_EQ(r->AnchoredPosition(), (Vec2{10, -10}));
    // The panel's top-left corner has moved to (0, 300), and the anchored (10, -10) is added to
    // it.
    EXPECT_EQ((Vec2{o.Position().x, o.Position().y}), (Vec2{10, 290}));
    panel->SetAnchoredPosition({5, 5});
    EXPECT_EQ((Vec2{o.Position().x, o.Position().y}), (Vec2{15, 295})) << "children move with their parent";

    // Re-parenting keeping the world placement re-derives the anchored position.
    o.SetParent(canvas->OwnerRef().Get(), true);
    EXPECT_EQ((Vec2{o.Position().x, o.Position().y}), (Vec2{15, 295}));
    // (15, 295) measured from the canvas corner at (0, 300). The panel's own offset of (5, 5) is
    // now part of the child's anchored position.
    EXPECT_EQ(r->AnchoredPosition(), (Vec2{15, -5})) << "now measured from the canvas's top-left corner";
    r->SetAnchoredPosition({0, 0});
    EXPECT_EQ((Vec2{o.Position().x, o.Position().y}), (Vec2{0, 300}));
}

TEST_F(CanvasTest, AnchorChangesKeepTheAnchoredPosition) {
    UIRectangle* r = NewRect("R");
    r->SetAnchoredPosition({10, 20});
    // With both anchors in the corner the reference point is the world origin, so the world
    // position equals the anchored one.
    r->SetAnchorMin({0, 0});
    r->SetAnchorMax({0, 0});
    EXPECT_EQ(r->AnchoredPosition(), (Vec2{10, 20}));
    EXPECT_EQ((Vec2{r->Owner().Position().x, r->Owner().Position().y}), (Vec2{10, 20}))
        << "the object follows its anchor to the bottom-left corner";
}

TEST_F(CanvasTest, SetSizeWithCurrentAnchorsKeepsAnchors) {
    UIRectangle* r = NewRect("R");
    r->SetAnchorMin({0.25f, 0});
    r->SetAnchorMax({0.75f, 1});
    r->SetAnchoredPosition({3, 4});
    // The size delta is whatever is missing from the anchor span. Across, the span is half of 400,
    // so 120 - 200 = -80; upwards it is the full 300, so 50 - 300 = -250.
    r->SetSizeWithCurrentAnchors(UIRectangle::Axis::Horizontal, 120);
    r->SetSizeWithCurrentAnchors(UIRectangle::Axis::Vertical, 50);
    EXPECT_EQ(r->Size(), (Vec2{120, 50}));
    EXPECT_EQ(r->AnchorMin(), (Vec2{0.25f, 0}));
    EXPECT_EQ(r->AnchorMax(), (Vec2{0.75f, 1}));
    EXPECT_EQ(r->SizeDelta(), (Vec2{-80, -250}));
    EXPECT_EQ(r->AnchoredPosition(), (Vec2{3, 4}));
}

TEST_F(CanvasTest, ScreenPointsInsideARectangle) {
    UIRectangle* r = NewRect("R");
    r->SetSizeDelta({100, 50}); // 150..250 x 125..175
    EXPECT_TRUE(r->ContainsScreenPoint({200, 150}));
    EXPECT_TRUE(r->ContainsScreenPoint({150, 125})) << "edges count as inside";
    EXPECT_FALSE(r->ContainsScreenPoint({149, 150}));
    EXPECT_FALSE(r->ContainsScreenPoint({200, 176}));

    // Through a camera whose view is twice as wide in world units, centred on the origin.
    SceneObject* camObject = scene().CreateObject("Camera");
    Camera* cam = camObject->AddComponent<Camera>();
    cam->orthographicSize = 300; // 600 world units over 300 pixels: 2 units per pixel
    canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
    // Applies the new mode and camera at once, without waiting for a frame.
    canvas->Refresh();
    EXPECT_EQ(cam->ScreenToWorld({200, 150}), (Vec2{0, 0}));
    EXPECT_EQ(r->WorldRect(), (Rect{-100, -50, 200, 100})) << "the canvas fills the camera's view";
    EXPECT_TRUE(r->ContainsScreenPoint({200, 150}));
    // Pixel (151, 126) maps to world (-98, -48), just inside the corner at (-100, -50). Pixel x
    // 149 maps to -102, just outside.
    EXPECT_TRUE(r->ContainsScreenPoint({151, 126}));
    EXPECT_FALSE(r->ContainsScreenPoint({149, 150}));
}

TEST(CanvasScaling, ScaleWithScreenSizeAtTwoScreens) {
    velmor::test::TempDir dir;
    struct Screen {
        int w, h;
        float match, scale;
    };
    // Against the 800 x 600 reference, 1600 x 600 has a width ratio of 2 and a height ratio of 1.
    // A match of 0 takes the width ratio and 1 the height ratio. Halfway, the blend is logarithmic
    // and gives the square root of 2, not the average 1.5.
    for (Screen s : {Screen{1600, 1200, 0, 2}, Screen{400, 300, 0, 0.5f}, Screen{1600, 600, 0.5f, 1.41421354f},
                     Screen{1600, 600, 1, 1}}) {
        Engine engine(velmor::test::ScreenOptions(dir, s.w, s.h));
        SceneObject* root = engine.GetScene().CreateObject("Canvas");
        Canvas* canvas = root->AddComponent<Canvas>();
        canvas->scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
        canvas->referenceResolution = {800, 600};
        canvas->matchWidthOrHeight = s.match;
        canvas->Refresh();
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " match " + std::to_string(s.match));
        EXPECT_FLOAT_EQ(canvas->EffectiveScaleFactor(), s.scale);
        UIRectangle* r = engine.GetScene().CreateObject("Button", root)->AddComponent<UIRectangle>();
        r->SetSizeDelta({100, 40});
        Rect w = r->WorldRect();
        EXPECT_NEAR(w.width, 100 * s.scale, 1e-3);
        EXPECT_NEAR(w.height, 40 * s.scale, 1e-3);
        EXPECT_NEAR(w.x + w.width / 2, s.w / 2.0f, 1e-3) << "centred on the screen";
        EXPECT_EQ(canvas->PixelRect(), (Rect{0, 0, float(s.w), float(s.h)}));
        Vec2 size = root->GetComponent<UIRectangle>()->Size();
        EXPECT_NEAR(size.x * s.scale, s.w, 1e-2) << "the canvas covers the screen in UI units";
    }
}

TEST(CanvasScaling, ConstantPixelSizeAndTheSafeArea) {
    velmor::test::TempDir dir;
    EngineOptions o = velmor::test::ScreenOptions(dir, 1125, 2436);
    // Set in the options before the engine is built from them. The area starts 34 pixels up and
    // ends at 2368, which leaves 68 pixels free at the top.
    o.profile.device.safeArea = {0, 34, 1125, 2334};
    Engine engine(o);
    SceneObject* root = engine.GetScene().CreateObject("Canvas");
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->scaleFactor = 3;
    canvas->Refresh();
    // 1125 / 3 and 2436 / 3. The canvas measures itself in UI units, and its object's scale of 3
    // brings them back to pixels.
    EXPECT_EQ(root->GetComponent<UIRectangle>()->Size(), (Vec2{375, 812}));
    // The safe area stays in screen pixels and is not divided by the scale factor.
    EXPECT_EQ(Canvas::SafeArea(engine), (Rect{0, 34, 1125, 2334}));
    EXPECT_EQ(root->LocalScale(), (Vec3{3, 3, 1}));
}

TEST_F(CanvasTest, ScreenChangesReachTheCanvasOnTheNextFrame) {
    UIRectangle* r = NewRect("R");
    r->SetAnchorMin({1, 1});
    r->SetAnchorMax({1, 1});
    r->SetPivot({1, 1});
    r->SetSizeDelta({10, 10});
    EXPECT_EQ(r->WorldRect(), (Rect{390, 290, 10, 10}));
    // Only the width changes, so the rectangle pinned to the top-right corner moves to 800 - 10 =
    // 790 and keeps its y.
    engine->Profile().device.screenWidth = 800;
    engine->Step();
    EXPECT_EQ(r->WorldRect(), (Rect{790, 290, 10, 10}));
}
