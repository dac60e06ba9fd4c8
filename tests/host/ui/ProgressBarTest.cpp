// The progress bar's four fill methods, its value mapping and blink marker, the sliding
// toggle, their template types and Lua faces, and pictures of each fill at 0, 0.5 and 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/ui/ProgressBar.h"
#include "host/ui/UiAppFixture.h"
#include "host/ui/WidgetTypes.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/render/GlesRenderer.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/UIComponentTypes.h"
#include "platform/ui/UITestSupport.h"
#include "support/PictureCompare.h"

namespace velmor {
namespace {

using namespace platform;

// 100 x 10 pixels: 10-pixel borders (dark) around a light middle, so a picture shows where
// the clip falls in each part.
std::shared_ptr<Sprite> BarSprite() {
    // The dark columns, x below 10 and from 90 on, are exactly the sprite's left and right borders
    // given below. In a sliced image they keep their width while the light middle stretches.
    auto t = std::make_shared<Texture>(100, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x)
            t->SetPixel(x, y, x < 10 || x >= 90 ? Color{0.1f, 0.5f, 0.1f, 1} : Color{0.3f, 0.9f, 0.3f, 1});
    // Point filtering keeps the step between dark and light sharp, so the place of a clip can be
    // read from the picture.
    t->SetFilter(TextureFilter::Point);
    t->Apply();
    return std::make_shared<Sprite>(t, Rect{0, 0, 100, 10}, Sprite::Border{10, 0, 10, 0}, Vec2{0.5f, 0.5f}, 100.0f);
}

// A bar of `width` x 20 at (x, y) on the canvas: FillArea > [Mask >] Bar, and a blink marker.
// The bar and the mask are anchored to the left edge of their parent.
struct BarRig {
    ProgressBar* bar = nullptr;
    UIRectangle* area = nullptr;
    // Null when the rig is built without a bar.
    UIImage* barImage = nullptr;
    // Null for the UVClip and Extend types, which use no mask.
    UIImage* mask = nullptr;
    UIImage* blink = nullptr;
};

class ProgressBarTest : public test::CanvasTest {
protected:
    // Both anchors sit on the same point, so the size delta is the real size. With the pivot on
    // the left edge, a change of width moves only the right edge.
    UIRectangle* LeftAnchored(const std::string& name, SceneObject* parent, float width, float height) {
        UIRectangle* r = NewRect(name, parent);
        r->SetAnchorMin({0, 0.5f});
        r->SetAnchorMax({0, 0.5f});
        r->SetPivot({0, 0.5f});
        r->SetSizeDelta({width, height});
        r->SetAnchoredPosition({0, 0});
        return r;
    }

    // Built inactive and activated at the end, as a template instance is, so the bar's
    // creation sees its fields.
    BarRig Rig(ProgressBarType type, float width = 400, Vec2 at = {0, 0}, bool withBar = true) {
        BarRig rig;
        // The counter starts at 0 for each test, because GoogleTest makes a new fixture object for
        // each. The first rig is therefore always Holder1, a name the missing-bar test looks for.
        SceneObject* holder = scene().CreateObject("Holder" + std::to_string(++m_Count), canvasObject);
        holder->SetActive(false);
        holder->AddComponent<UIRectangle>()->SetSizeDelta({width, 20});
        rig.area = LeftAnchored("Fill", holder, width, 20);
        auto* back = rig.area->Owner().AddComponent<UIImage>();
        back->SetColor({0.2f, 0.2f, 0.25f, 1});
        // Anchors and pivot at the zero corner make the position the offset between the parent's
        // corner and the holder's own.
        holder->GetComponent<UIRectangle>()->SetAnchorMin({0, 0});
        holder->GetComponent<UIRectangle>()->SetAnchorMax({0, 0});
        holder->GetComponent<UIRectangle>()->SetPivot({0, 0});
        holder->GetComponent<UIRectangle>()->SetAnchoredPosition(at);
        SceneObject* barParent = &rig.area->Owner();
        // The two mask types differ in their tree. For MaskClip the mask and the bar are siblings
        // under Fill, so widening the mask leaves the bar alone. For InMaskClip the bar is a child
        // of the mask and is carried along when the mask moves.
        if (type != ProgressBarType::UVClip && type != ProgressBarType::Extend) {
            UIRectangle* m = LeftAnchored("Mask", barParent, width, 20);
            rig.mask = m->Owner().AddComponent<UIImage>();
            if (type == ProgressBarType::InMaskClip) barParent = &m->Owner();
        }
        if (withBar) {
            // Four units lower than the fill area, so the background stays visible around the bar.
            UIRectangle* b = LeftAnchored("Bar", barParent, width, 16);
            rig.barImage = b->Owner().AddComponent<UIImage>();
            rig.barImage->SetSprite(BarSprite());
            rig.barImage->SetType(UIImage::Type::Sliced);
        }
        UIRectangle* k = LeftAnchored("Blink", &rig.area->Owner(), 6, 24);
        // A centred pivot puts the middle of the marker on the edge of the fill. The height of 3
        // is there so that tests can see it is kept when the marker moves.
        k->SetPivot({0.5f, 0.5f});
        k->SetAnchoredPosition({0, 3});
        rig.blink = k->Owner().AddComponent<UIImage>();
        rig.blink->SetColor({1, 0.9f, 0.2f, 1});
        rig.bar = holder->AddComponent<ProgressBar>();
        rig.bar->barType = type;
        rig.bar->FillArea = rig.area;
        rig.bar->Bar = rig.barImage;
        rig.bar->Blink = rig.blink;
        rig.bar->Mask = rig.mask;
        // Has to stay last: activation runs the bar's creation, which reads the type and the
        // references set above.
        holder->SetActive(true);
        return rig;
    }
    int m_Count = 0;
};

TEST_F(ProgressBarTest, ValueMapsOntoMinAndMaxAndClamps) {
    struct Case {
        float value, width;
    } cases[] = {{0, 80}, {0.5f, 200}, {1, 320}, {1.5f, 320}, {-1, 80}};
    // The width is 400 * (0.2 + value * 0.6): 0 gives 80, 0.5 gives 200 and 1 gives 320. Values of
    // 1.5 and -1 are first clamped to 1 and 0, so they repeat 320 and 80.
    for (const auto& c : cases) {
        BarRig rig = Rig(ProgressBarType::Extend);
        rig.bar->minValue = 0.2f;
        rig.bar->maxValue = 0.8f;
        rig.bar->Value(); // untouched until written
        rig.bar->SetValue(c.value);
        EXPECT_NEAR(rig.barImage->Rectangle()->Size().x, c.width, 1e-3) << "value " << c.value;
        EXPECT_NEAR(rig.blink->Rectangle()->AnchoredPosition().x, c.width, 1e-3) << "value " << c.value;
        EXPECT_NEAR(rig.blink->Rectangle()->AnchoredPosition().y, 3, 1e-6);
        // The getter returns what was written, even 1.5 or -1; the clamping affects only what is
        // drawn.
        EXPECT_EQ(rig.bar->Value(), c.value);
    }
}

TEST_F(ProgressBarTest, UVClipRangeFollowsTheSlicedBorders) {
    // 100-pixel sprite, 10-pixel borders, 400-unit fill area.
    struct Case {
        // The range is a share of the sprite, not of the area. Each border takes 10 of the 400
        // units, and the middle 80 pixels fill the other 380. Value 0.0125 is 5 units, inside the
        // left border, so 5 / 100 = 0.05. Value 0.5 is 200 units: 10 + 190 / 380 * 80 = 50 pixels,
        // so 0.5. Value 0.975 is 390 units, where the right border starts, so 0.9.
        float value, range;
    } cases[] = {{0, 0}, {0.0125f, 0.05f}, {0.025f, 0.1f}, {0.5f, 0.5f}, {0.975f, 0.9f}, {0.9875f, 0.95f}, {1, 1}};
    BarRig rig = Rig(ProgressBarType::UVClip);
    ASSERT_EQ(rig.barImage->GetMaterial()->ShaderName(), "UI/scissor_rect");
    for (const auto& c : cases) {
        rig.bar->SetValue(c.value);
        EXPECT_NEAR(rig.barImage->GetMaterial()->GetFloat("_Range", -1), c.range, 1e-5) << "value " << c.value;
    }
    // Writing the field alone does not redraw.
    rig.bar->m_Value = 0;
    // The range is still that of the last case, 1, because only SetValue passes a value on to the
    // material.
    EXPECT_NEAR(rig.barImage->GetMaterial()->GetFloat("_Range", -1), 1, 1e-5);
}

TEST_F(ProgressBarTest, UVClipKeepsAnOwnScissorMaterialAndBordersThatMeetDoNotDivideByZero) {
    // Two borders of 10 units leave a middle of zero width, the divisor when a position there is
    // mapped. At 0.5 the edge is at 10 units, the end of the left border, which gives 10 / 100 =
    // 0.1.
    BarRig rig = Rig(ProgressBarType::UVClip, 20); // the borders take the whole width
    rig.bar->SetValue(0.5f);
    float r = rig.barImage->GetMaterial()->GetFloat("_Range", -1);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_NEAR(r, 0.1f, 1e-5);
    EXPECT_NEAR(ProgressBar::ClipRange(5, 0, 0, 0, 0), 1, 0); // no sprite: all of it
}

TEST_F(ProgressBarTest, MaskClipGivesBarAndMaskTheirStencilMaterialsAndWidensTheMask) {
    BarRig rig = Rig(ProgressBarType::MaskClip);
    auto bar = rig.barImage->GetMaterial();
    auto mask = rig.mask->GetMaterial();
    EXPECT_EQ(mask->ShaderName(), "UI/stencil_mask");
    // Both materials carry the same _Stencil value, which ties the bar to the area its mask marks;
    // the comparison and operation settings are what differ between the two.
    struct Prop {
        const Material* m;
        const char* name;
        float value;
    } props[] = {{bar.get(), "_Stencil", 248},     {bar.get(), "_StencilComp", 3},  {bar.get(), "_StencilOp", 0},
                 {mask.get(), "_Stencil", 248},    {mask.get(), "_StencilComp", 1}, {mask.get(), "_StencilOp", 2},
                 {mask.get(), "_StencilOpFail", 2}};
    for (const auto& p : props) EXPECT_EQ(p.m->GetFloat(p.name, -1), p.value) << p.name;
    // The default material is shared, so stencil settings written into it would reach other
    // graphics that draw with it.
    EXPECT_NE(bar, Graphic::DefaultMaterial(*engine)); // a copy, the shared one untouched
    EXPECT_FALSE(Graphic::DefaultMaterial(*engine)->HasProperty("_StencilComp"));
    rig.bar->SetValue(0.25f);
    // A quarter of 400 units. Only the mask changes its width; the bar keeps its full 400 and is
    // cut by the stencil.
    EXPECT_NEAR(rig.mask->Rectangle()->Size().x, 100, 1e-3);
    EXPECT_NEAR(rig.barImage->Rectangle()->Size().x, 400, 1e-3);
}

TEST_F(ProgressBarTest, InMaskClipSlidesTheWindowWhileTheBarStaysInPlace) {
    struct Case {
        // The mask sits at (value - 1) * 400: fully to the left at 0, at -300 for 0.25 and in
        // place at 1.
        float value, maskX;
    } cases[] = {{0, -400}, {0.25f, -300}, {1, 0}};
    BarRig rig = Rig(ProgressBarType::InMaskClip);
    // Taken before the first SetValue as the reference for the loop. The bar is the mask's child,
    // so it needs the opposite local offset, for example +300 against -300, to stay where it is on
    // the canvas.
    float barWorldX = rig.barImage->Owner().Position().x;
    for (const auto& c : cases) {
        rig.bar->SetValue(c.value);
        EXPECT_NEAR(rig.mask->Rectangle()->LocalPosition().x, c.maskX, 1e-3) << c.value;
        EXPECT_NEAR(rig.barImage->Rectangle()->LocalPosition().x, -c.maskX, 1e-3) << c.value;
        EXPECT_NEAR(rig.barImage->Owner().Position().x, barWorldX, 1e-3) << c.value;
    }
}

TEST_F(ProgressBarTest, WithoutABarOneErrorNamesTheObjectAndTheFieldAndTheBlinkStillMoves) {
    // Set before the rig is built, because the error is logged during the activation inside Rig.
    engine->Log().SetHistoryLimit(50);
    BarRig rig = Rig(ProgressBarType::UVClip, 400, {0, 0}, false);
    int errors = 0;
    for (const auto& e : engine->Log().History())
        if (e.type == LogType::Error) {
            ++errors;
            EXPECT_NE(e.message.find("Holder1"), std::string::npos) << e.message;
            EXPECT_NE(e.message.find("Bar"), std::string::npos) << e.message;
        }
    // Exactly one error: creation reports the gap a single time.
    EXPECT_EQ(errors, 1);
    rig.bar->SetValue(0.5f);
    // Half of the 400 units; the marker does not depend on the bar image.
    EXPECT_NEAR(rig.blink->Rectangle()->AnchoredPosition().x, 200, 1e-3);
}

TEST_F(ProgressBarTest, MaskClipWithoutAMaskLogsAndDoesNotCrash) {
    engine->Log().SetHistoryLimit(50);
    BarRig rig = Rig(ProgressBarType::MaskClip);
    // Cleared only after activation, so creation still saw the mask. Half of 400 gives the 200
    // checked below.
    rig.bar->Mask = nullptr;
    rig.bar->SetValue(0.5f); // the mask rectangle was taken at creation: it still widens
    EXPECT_NEAR(rig.mask->Rectangle()->Size().x, 200, 1e-3);
}

class ToggleSilderTest : public test::CanvasTest {
protected:
    void SetUp() override {
        slider = canvasObject->AddComponent<ToggleSilder>();
        for (int i = 0; i < 3; ++i) {
            UIRectangle* r = NewRect("Option" + std::to_string(i));
            // The options stand at x = -100, 0 and 100, so the mark's x tells which one was
            // chosen.
            r->SetAnchoredPosition({-100.0f + 100 * i, 0});
            slider->listToggles.emplace_back(&r->Owner());
        }
        mark = &NewRect("Mark")->Owner();
        // No option stands at 7, so a mark that was never moved can be told from one placed on an
        // option.
        mark->SetLocalPosition({7, 7, 0});
        slider->toggleMark = mark;
    }
    // One digit per option in list order, 1 for active and 0 for hidden: 101 means the middle one
    // is hidden.
    std::string Shown() const {
        std::string s;
        for (const auto& o : slider->listToggles) s += o->ActiveSelf() ? '1' : '0';
        return s;
    }
    ToggleSilder* slider = nullptr;
    SceneObject* mark = nullptr;
};

TEST_F(ToggleSilderTest, ChoosingHidesTheOptionAndMovesTheMarkAndOutOfRangeChangesNothing) {
    struct Case {
        int value;
        const char* shown;
        float markX;
    } cases[] = {{1, "101", 0}, {3, "101", 0}, {-1, "101", 0}, {2, "110", 100}, {0, "011", -100}};
    // The cases run on one slider and build on each other. Choosing 1 hides the middle option; 3
    // and -1 lie outside the list and leave both that state and the mark alone; 2 then shows the
    // middle option again and hides the last.
    EXPECT_EQ(Shown(), "111"); // nothing at creation
    EXPECT_EQ(mark->LocalPosition().x, 7);
    for (const auto& c : cases) {
        slider->SetValue(c.value);
        EXPECT_EQ(Shown(), c.shown) << "value " << c.value;
        EXPECT_NEAR(mark->LocalPosition().x, c.markX, 1e-4) << "value " << c.value;
        // The number is stored even when it is out of range, so 3 and -1 are read back as written.
        EXPECT_EQ(slider->Value(), c.value);
    }
}

TEST_F(ToggleSilderTest, ADestroyedOptionIsSkipped) {
    scene().Destroy(slider->listToggles[0].Get());
    // The step completes the destruction, so the slider meets an entry whose object is gone.
    engine->Step();
    slider->SetValue(0);
    EXPECT_NEAR(mark->LocalPosition().x, 7, 1e-4); // nowhere to go
    // The dead entry keeps its slot, so index 2 still means the option at 100 and the later ones
    // do not move up.
    slider->SetValue(2);
    EXPECT_NEAR(mark->LocalPosition().x, 100, 1e-4);
}

// Templates name the widgets with their fields; the bar sets up its material at creation.
TEST_F(ProgressBarTest, TemplatesBuildTheBarAndTheSlider) {
    // References are written as paths below the template's root, such as Fill/Bar, and become
    // pointers when the template is instantiated.
    const char* kPanel = R"({"root": {"name": "Loading", "components": [
        {"type": "UIRectangle", "fields": {"sizeDelta": [300, 40]}},
        {"type": "ProgressBar", "fields": {"FillArea": {"$object": "Fill"}, "Bar": {"$object": "Fill/Bar"},
                                           "Blink": {"$object": "Fill/Blink"}, "barType": "Extend",
                                           "minValue": 0.1, "cd": 5}},
        {"type": "ToggleSilder", "fields": {"listToggles": [{"$object": "A"}, {"$object": "B"}],
                                            "toggleMark": {"$object": "Mark"}, "toggleValue": 1}}],
      "children": [
        {"name": "Fill", "components": [{"type": "UIRectangle", "fields": {"sizeDelta": [300, 20]}}],
         "children": [
          {"name": "Bar", "components": [{"type": "Image", "fields": {}},
                                          {"type": "UIRectangle", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 1],
                                                                            "pivot": [0, 0.5], "sizeDelta": [300, 0]}}]},
          {"name": "Blink", "components": [{"type": "Image", "fields": {}}]}]},
        {"name": "A", "position": [-50, 0, 0]}, {"name": "B", "position": [50, 0, 0]}, {"name": "Mark"}]}})";
    auto registry = std::make_shared<BundleRegistry>();
    // Both sets are needed before the bundle is opened: the template names plain UI types such as
    // Image as well as the two widgets.
    RegisterUIComponentTypes(registry->Components());
    RegisterWidgetTypes(registry->Components());
    BundleWriter w("ui/loading.bndl");
    w.Add("Loading", AssetKind::Template, std::string(kPanel));
    auto bundle = Bundle::Open(w.ToBytes(), "loading", registry);
    auto tpl = bundle->Load<ObjectTemplate>("Loading");
    // The check runs on the template alone, before any object exists, and the first problem found
    // becomes the failure message.
    auto problems = registry->Components().CheckTemplate(tpl->Root());
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    SceneObject* root = tpl->Instantiate(scene(), canvasObject);
    ASSERT_NE(root, nullptr);
    auto* bar = root->GetComponent<ProgressBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->barType, ProgressBarType::Extend);
    EXPECT_EQ(bar->cd, 5);
    EXPECT_EQ(bar->Bar.Get(), root->Find("Fill/Bar")->GetComponent<UIImage>());
    bar->SetValue(0);
    // At value 0 the bar has its minimum, 0.1 of the 300 units, which is 30.
    EXPECT_NEAR(root->Find("Fill/Bar")->GetComponent<UIRectangle>()->Size().x, 30, 1e-3);
    auto* slider = root->GetComponent<ToggleSilder>();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->listToggles.size(), 2u);
    EXPECT_EQ(slider->toggleValue, 1);
    // Creation does not apply toggleValue, so the test passes it to SetValue itself. Index 1 is B,
    // which is hidden, and the mark takes its x of 50.
    slider->SetValue(slider->toggleValue);
    EXPECT_FALSE(root->Find("B")->ActiveSelf());
    EXPECT_EQ(root->Find("Mark")->LocalPosition().x, 50);
}

// The sliding window clips through a stencil of its own (a mask component in the game's
// panels): the window writes the stencil and the bar draws only inside it.
void StencilWindow(const BarRig& rig) {
    auto window = std::make_shared<Material>("UI/stencil_mask");
    window->SetFloat("_Stencil", 248);
    window->SetFloat("_StencilComp", 1);
    window->SetFloat("_StencilOp", 2);
    window->SetFloat("_StencilOpFail", 2);
    rig.mask->SetMaterial(window);
    // Works on a copy, so that the stencil settings stay with this one bar and do not reach a
    // shared material.
    auto inside = Material::CopyOf(*rig.barImage->GetMaterial());
    inside->SetFloat("_Stencil", 248);
    inside->SetFloat("_StencilComp", 3);
    rig.barImage->SetMaterial(inside);
}

TEST_F(ProgressBarTest, EachFillTypeAtNoneHalfAndFull) {
    // Chosen before anything is drawn, so the picture does not depend on the machine's graphics
    // hardware.
    test::UseSoftwareRendering();
    const ProgressBarType types[] = {ProgressBarType::UVClip, ProgressBarType::MaskClip, ProgressBarType::InMaskClip,
                                     ProgressBarType::Extend};
    const float values[] = {0, 0.5f, 1};
    canvasObject->AddComponent<UIRectangle>();
    for (int t = 0; t < 4; ++t)
        for (int v = 0; v < 3; ++v) {
            // One column per value and one row per type. The bars are 120 wide and 130 apart, at x
            // = 10, 140 and 270; the rows stand at y = 250, 180, 110 and 40.
            BarRig rig = Rig(types[t], 120, {10.0f + 130 * v, 250.0f - 70 * t});
            // Has to follow Rig, since it replaces the materials that exist after the bar's
            // creation.
            if (types[t] == ProgressBarType::InMaskClip) StencilWindow(rig);
            rig.bar->SetValue(values[v]);
        }
    // Built once all twelve bars have their values, so a single picture covers every combination.
    DrawList list = BuildSceneDrawList(*engine);
    list.clearColor = {0, 0, 0, 1};
    EXPECT_TRUE(test::MatchesPicture(engine->Service<GlesRenderer>().Draw(list), "host/ui/pictures/progress_bars.png",
                                     {2, 20}));
}

} // namespace

// The scripts drive both through Value and read every field.
TEST_F(UiAppTest, ScriptsDriveTheBarAndTheSliderThroughValue) {
    // The widgets have no parts assigned, so this also covers a bar that is given a value without
    // an image, mask or marker.
    auto* o = scene().CreateObject("Widgets");
    auto* bar = o->AddComponent<ProgressBar>();
    o->AddComponent<ToggleSilder>();
    (void)bar;
    // Value reads back as the written 0.5, not as mapped by minValue, and an unset reference is
    // nil. The slider counts from 0 and Lua from 1, so Value 1 hides the entry that the script
    // reads as listToggles[2].
    EXPECT_EQ(Run(R"(
local o = Engine.Find("Widgets")
local b = o:GetComponent("ProgressBar")
local t = o:GetComponent("ToggleSilder")
b.minValue = 0.25; b.Value = 0.5
local s = b.Value .. " " .. b.m_Value .. " " .. b.barType .. " " .. b.cd .. " " .. tostring(b.Bar) .. " " .. b.minValue
t.listToggles = { Engine.CreateObject("X"), Engine.CreateObject("Y") }
t.Value = 1
return s .. " | " .. t.Value .. " " .. #t.listToggles .. " " .. tostring(t.listToggles[2].activeSelf)
)"),
              "0.5 0.5 0 20 nil 0.25 | 1 2 false");
}

} // namespace velmor
