// Controls built from templates and driven by pointer events that go through the hit test
// (none aimed at an object): the fields the template gives are the ones that act.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/input/EventSystem.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIComponentTypes.h"
#include "support/EngineFixture.h"

namespace velmor::platform {
namespace {

// A 100 x 100 list in the middle of a 400 x 300 screen; its 400-high content hangs from the
// viewport's top edge, with a button at the top.
const char* kList = R"({"root": {"name": "List", "components": [
    {"type": "UIRectangle", "fields": {"sizeDelta": [100, 100]}},
    {"type": "ScrollView", "fields": {"content": {"$object": "Viewport/Content"}, "viewport": {"$object": "Viewport"},
        "horizontal": false, "vertical": true, "movementType": "Clamped", "elasticity": 0.2, "inertia": false,
        "decelerationRate": 0.5, "scrollSensitivity": 3}}],
  "children": [
    {"name": "Viewport", "components": [
      {"type": "UIRectangle", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "Image"}],
     "children": [
      {"name": "Content", "components": [
        {"type": "UIRectangle", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                           "sizeDelta": [0, 400], "anchoredPosition": [0, 0]}}],
       "children": [
        {"name": "Item", "components": [
          {"type": "UIRectangle", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                             "sizeDelta": [0, 40], "anchoredPosition": [0, 0]}},
          {"type": "Image"}, {"type": "Button"}]}]}]}]}})";

// Builds its controls from JSON under a canvas on a 400 x 300 screen. The scene holds the objects,
// so the fixture's raw pointers own nothing. Build goes through a real bundle, so checking,
// packing, loading and instantiating are all exercised before the first pointer event.
class ControlTemplatesTest : public ::testing::Test {
protected:
    ControlTemplatesTest() {
        EngineOptions o = velmor::test::TestEngineOptions(dir);
        o.profile.device.screenWidth = 400;
        o.profile.device.screenHeight = 300;
        o.profile.device.safeArea = {0, 0, 400, 300};
        engine = std::make_unique<Engine>(o);
        canvas = engine->GetScene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        registry = std::make_shared<BundleRegistry>();
        // The component types must be registered before Build runs: the template check and the
        // bundle both work from this registry.
        RegisterUIComponentTypes(registry->Components());
    }
    // Checks the template, packs it into a bundle in memory, opens that and instantiates the
    // loaded template under the canvas. A second call replaces the bundle held by the fixture.
    SceneObject* Build(const char* name, const char* json) {
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(registry->Components().CheckTemplate(nlohmann::json::parse(json)).empty());
        BundleWriter w("ui/controls.bndl");
        w.Add(name, AssetKind::Template, std::string(json));
        bundle = Bundle::Open(w.ToBytes(), "controls", registry);
        return bundle->Load<ObjectTemplate>(name)->Instantiate(engine->GetScene(), canvas);
    }
    // Members are destroyed in reverse order: the bundle and the registry go before the engine,
    // and the directory the engine was set up with goes last.
    velmor::test::TempDir dir;
    std::unique_ptr<Engine> engine;
    SceneObject* canvas = nullptr;
    std::shared_ptr<BundleRegistry> registry;
    std::shared_ptr<Bundle> bundle;
};

TEST_F(ControlTemplatesTest, AScrollViewFromATemplateScrollsUnderRealPointerEvents) {
    SceneObject* list = Build("List", kList);
    ASSERT_NE(list, nullptr);
    auto* scroll = list->GetComponent<ScrollView>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontal);
    EXPECT_TRUE(scroll->vertical);
    EXPECT_EQ(scroll->movementType, ScrollView::MovementType::Clamped);
    EXPECT_FLOAT_EQ(scroll->elasticity, 0.2f);
    EXPECT_FALSE(scroll->inertia);
    EXPECT_FLOAT_EQ(scroll->decelerationRate, 0.5f);
    EXPECT_FLOAT_EQ(scroll->scrollSensitivity, 3);
    SceneObject* content = list->Find("Viewport/Content");
    SceneObject* item = list->Find("Viewport/Content/Item");
    engine->Step();
    // The template names an object by a path from the list's root, while the field holds that
    // object's UIRectangle.
    EXPECT_EQ(scroll->content.Get(), content->GetComponent<UIRectangle>());
    EXPECT_EQ(scroll->viewport.Get(), list->Find("Viewport")->GetComponent<UIRectangle>());
    // The list covers 150..250 x 100..200 and the item is the top 40 units of it, 160..200, so y =
    // 180 is the item's middle.
    EXPECT_EQ(engine->Service<EventSystem>().Raycast({200, 180}).object.Get(), item) << "the press lands on the item";
    // Later positions are compared with this one, so the checks do not depend on where the
    // parent's pivot puts the zero.
    const float top = content->LocalPosition().y;

    // Dragged up from the item (the item's button gets no click: the drag takes the press).
    int clicks = 0;
    item->GetComponent<Button>()->AddListener([&] { ++clicks; });
    // Eight moves of 10 pixels. The first is not past the 10 pixel threshold, the second (20)
    // begins the drag, so the content follows for about 60 of the 80 pixels; the bounds below
    // leave room on both sides.
    input::Drag(*engine, {200, 180}, {200, 260}, 8);
    // One step for the press and eight for the moves; the release comes with the last move.
    engine->StepFrames(9);
    const float up = content->LocalPosition().y - top;
    EXPECT_GT(up, 50);
    EXPECT_LE(up, 80);
    EXPECT_EQ(clicks, 0);
    engine->StepFrames(10);
    EXPECT_EQ(content->LocalPosition().y - top, up) << "no inertia: the content stays where it was let go";

    // Dragged down far past the top: clamped, with no stretch beyond the edge.
    input::Press(*engine, {200, 150});
    // 20 pixels in one move begins the drag. The next move pulls 110 further down, more than the
    // 80 at most that the content was scrolled up, so it must meet the edge.
    input::Move(*engine, {200, 130});
    input::Move(*engine, {200, 20});
    engine->StepFrames(3);
    // Checked before the release, because an elastic view would be stretched at this moment and
    // could still be back at the edge by the later check.
    EXPECT_FLOAT_EQ(content->LocalPosition().y, top) << "clamped while the finger is still down";
    input::Release(*engine, {200, 20});
    engine->StepFrames(10);
    EXPECT_FLOAT_EQ(content->LocalPosition().y, top);

    // A wheel step down moves by the sensitivity.
    input::Scroll(*engine, {200, 150}, {0, -1});
    engine->Step();
    // One step down times a sensitivity of 3 raises the content by 3. It starts at the top edge
    // with 300 units hidden below, so the clamp does not cut the move short.
    EXPECT_FLOAT_EQ(content->LocalPosition().y, top + 3);
}

} // namespace
} // namespace velmor::platform
