// The small widgets: the safe-area fit, the outline materials and the button scale driven
// by real pointer presses.
#include <gtest/gtest.h>

#include "host/ui/FitSafeArea.h"
#include "host/ui/GraphicOutline.h"
#include "host/ui/UIButtonScale.h"
#include "host/ui/UiAppFixture.h"
#include "host/ui/UIPolygon.h"
#include "platform/input/EventSystem.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace velmor {
namespace {

using namespace platform;

// Builds one canvas on top of the application from UiAppTest and puts a fresh child under it for
// each widget tried. The tests set the child up, let the widget act by activating the child or by
// sending presses through stepped frames, and then read anchors, materials or scale from the
// object. The base SetUp has to run first, because the scene that receives the canvas belongs to
// the application it makes.
class SmallWidgetsTest : public UiAppTest {
protected:
    void SetUp() override {
        UiAppTest::SetUp();
        canvasObject = scene().CreateObject("Canvas");
        canvasObject->AddComponent<Canvas>();
    }
    // With `active` false the object is switched off before it has components, so a test can add
    // and configure widgets and let them see their final settings on SetActive(true).
    SceneObject* Child(const std::string& name, bool active = true) {
        SceneObject* o = scene().CreateObject(name, canvasObject);
        o->SetActive(active);
        o->AddComponent<UIRectangle>()->SetSizeDelta({100, 100});
        return o;
    }
    SceneObject* canvasObject = nullptr;
};

TEST_F(SmallWidgetsTest, FitSafeAreaSetsTheAnchorsToTheSafeAreaOnce) {
    Rect pixels = canvasObject->GetComponent<Canvas>()->PixelRect();
    Rect safe = Canvas::SafeArea(engine());
    SceneObject* panel = Child("Panel");
    // A non-zero size delta set before the fit lets the later check show that only the anchors
    // change.
    panel->GetComponent<UIRectangle>()->SetSizeDelta({-10, -20});
    // The panel is already active and no frame is stepped before the checks, so the anchors must
    // be in place as soon as the component is added.
    panel->AddComponent<FitSafeArea>();
    auto* r = panel->GetComponent<UIRectangle>();
    EXPECT_NEAR(r->AnchorMin().x, safe.x / pixels.width, 1e-6);
    EXPECT_NEAR(r->AnchorMin().y, safe.y / pixels.height, 1e-6);
    EXPECT_NEAR(r->AnchorMax().x, (safe.x + safe.width) / pixels.width, 1e-6);
    EXPECT_NEAR(r->AnchorMax().y, (safe.y + safe.height) / pixels.height, 1e-6);
    EXPECT_EQ(r->SizeDelta(), (Vec2{-10, -20})); // offsets stay
    // A marker value: if the fit ran again when the panel is re-enabled, it would overwrite this
    // with the safe area's corner.
    r->SetAnchorMin({0.5f, 0.5f});
    panel->SetActive(false);
    panel->SetActive(true);
    EXPECT_EQ(r->AnchorMin(), (Vec2{0.5f, 0.5f})); // once only
}

// Each application fits to its own canvas: a second one alive beside the first (a swarm's
// bots) with a smaller screen and safe area gets its own anchors.
TEST_F(SmallWidgetsTest, FitSafeAreaFitsEachApplicationToItsOwnCanvas) {
    Child("First")->AddComponent<FitSafeArea>(); // the first application's canvas is found
    test::TempDir otherDir;
    platform::EngineOptions options = test::TestEngineOptions(otherDir, RuntimePlatform::LinuxPlayer);
    options.profile.device.screenWidth = 1000;
    options.profile.device.screenHeight = 500;
    // The safe area leaves 100 pixels free on the left and right of a 1000 pixel screen, so the
    // anchors are 100 / 1000 = 0.1 and (100 + 800) / 1000 = 0.9.
    options.profile.device.safeArea = {100, 0, 800, 500};
    AppContext other(std::move(options));
    // Declared after `other`, so the scope ends before the application it points to is destroyed.
    AppContext::Scope current(&other);
    Scene& scene2 = other.GetEngine().GetScene();
    SceneObject* canvas2 = scene2.CreateObject("Canvas");
    canvas2->AddComponent<Canvas>();
    SceneObject* panel = scene2.CreateObject("Panel", canvas2);
    panel->AddComponent<UIRectangle>();
    panel->AddComponent<FitSafeArea>();
    auto* r = panel->GetComponent<UIRectangle>();
    EXPECT_NEAR(r->AnchorMin().x, 0.1f, 1e-6);
    EXPECT_NEAR(r->AnchorMax().x, 0.9f, 1e-6);
}

TEST_F(SmallWidgetsTest, GraphicOutlineGivesTheGraphicItsOutlineMaterial) {
    struct Case {
        int type;
        const char* shader;
    } cases[] = {{0, "UI/ui_outline"}, {1, "UI/ui_outline_bottom"}, {5, nullptr}};
    for (const auto& c : cases) {
        // Created inactive because `otype` can only be set once the component exists; activation
        // then comes with the right type in place.
        SceneObject* o = Child("Outlined", false);
        auto* image = o->AddComponent<UIImage>();
        o->AddComponent<GraphicOutline>()->otype = static_cast<GraphicOutlineType>(c.type);
        o->SetActive(true);
        // A null shader marks the type that has no outline material; the image must then be left
        // without a material of its own.
        if (c.shader)
            EXPECT_EQ(image->GetMaterial()->ShaderName(), c.shader);
        else
            EXPECT_FALSE(image->HasOwnMaterial());
    }
    Child("Bare")->AddComponent<GraphicOutline>(); // no graphic: nothing to do
}

// The pressed scale multiplies the object's own scale: 2 * 0.45 = 0.9 in x, while z stays at 2 * 1
// = 2. With a button that is not interactable the press changes nothing and x stays 2.
TEST_F(SmallWidgetsTest, ButtonScalePressesToThePressedScaleUnlessTheButtonIsOff) {
    struct Case {
        const char* name;
        bool hasButton, interactable;
        float pressedScale;
    } cases[] = {{"NoButton", false, false, 0.9f}, {"On", true, true, 0.9f}, {"Off", true, false, 2.0f}};
    for (const auto& c : cases) {
        SceneObject* o = Child(c.name, false);
        o->AddComponent<UIImage>();
        // Set while the object is inactive, so that the widget takes 2 and not the default scale
        // as its base.
        o->SetLocalScale({2, 2, 2});
        if (c.hasButton) o->AddComponent<Button>()->interactable = c.interactable;
        auto* scale = o->AddComponent<UIButtonScale>();
        scale->pressed = {0.45f, 0.45f, 1};
        o->SetActive(true);
        EXPECT_EQ(scale->BaseScale(), (Vec3{2, 2, 2}));
        Vec2 at = input::ScreenCentre(*o);
        input::Press(engine(), at);
        // At 1/64 s a frame, 0.05 s is 3.2 frames; ten frames leave the scaling time to finish
        // before the exact end value is checked.
        engine().StepFrames(10); // 0.05 s is a little over 3 frames
        EXPECT_NEAR(o->LocalScale().x, c.pressedScale, 1e-4) << c.name;
        EXPECT_NEAR(o->LocalScale().z, 2, 1e-4) << c.name;
        input::Release(engine(), at);
        engine().StepFrames(10);
        EXPECT_NEAR(o->LocalScale().x, 2, 1e-4) << c.name;
        // The cases' objects all sit at the same place on the canvas, so each is removed before
        // the next one is pressed.
        scene().DestroyImmediate(o);
    }
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

using namespace platform;

// A triangle hit through a canvas with a camera: inside the rectangle but outside the
// triangle is no hit; without a camera nothing hits; the polygon draws nothing.
TEST_F(UiAppTest, UIPolygonHitsOnlyInsideItsPolygonSeenThroughTheCamera) {
    SceneObject* cam = scene().CreateObject("UICamera");
    auto* camera = cam->AddComponent<Camera>();
    SceneObject* root = scene().CreateObject("PolygonCanvas");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = camera;
    canvas->sortingOrder = 100;
    SceneObject* o = scene().CreateObject("Triangle", root);
    o->AddComponent<UIRectangle>()->SetSizeDelta({200, 200});
    // A right triangle filling the lower left half of the 200 x 200 rectangle. Its long edge is
    // the line x + y = 0, so a point of the rectangle is inside when x + y is negative: (-90, 80)
    // gives -10 and hits, (90, -80) gives 10 and misses.
    o->AddComponent<PolygonShape2D>()->points = {{-100, -100}, {100, -100}, {-100, 100}};
    auto* poly = o->AddComponent<UIPolygon>();
    EXPECT_TRUE(poly->Mesh().empty());
    // The position and scale read next feed every screen point below, so the canvas is brought up
    // to date with its camera first.
    canvas->Refresh();
    Vec3 pos = o->Position(), scale = o->WorldScale();
    Vec2 centre = camera->WorldToScreen({pos.x, pos.y});
    auto& events = engine().Service<EventSystem>();
    struct Case {
        Vec2 offset;
        bool hit;
    } cases[] = {{{-50, -50}, true}, {{50, 50}, false}, {{-90, 80}, true}, {{90, -80}, false}, {{80, -90}, true}, {{90, 80}, false}};
    for (const auto& c : cases) {
        // Offsets are in the triangle's own units; the world scale and position turn them into a
        // world point, which the camera then maps to the screen.
        Vec2 at = camera->WorldToScreen({pos.x + c.offset.x * scale.x, pos.y + c.offset.y * scale.y});
        EXPECT_EQ(events.Raycast(at).object.Get() == o, c.hit) << c.offset.x << "," << c.offset.y;
    }
    canvas->worldCamera = nullptr;
    EXPECT_FALSE(poly->IsRaycastLocationValid(centre, canvas));
}

} // namespace
} // namespace velmor
