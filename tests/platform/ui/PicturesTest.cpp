// Pictures of UI graphics through the scene walk and the renderer, against expected PNGs:
// sliced and filled images, text with wrapping and rich text, canvas scaling at two screen
// sizes, a particle renderer among canvases by sorting order, a stencil mask made of images.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/ParticleRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIRectangle.h"
#include "support/EngineFixture.h"
#include "support/PictureCompare.h"

namespace velmor::test {
namespace {

using namespace velmor::platform;

// The safe area is set together with the screen size so that it covers the whole screen. The
// explicit float casts are needed because braces do not allow an int to narrow to float.
EngineOptions Screen(const TempDir& dir, int w, int h) {
    EngineOptions o = TestEngineOptions(dir);
    o.profile.device.screenWidth = w;
    o.profile.device.screenHeight = h;
    o.profile.device.safeArea = {0, 0, float(w), float(h)};
    return o;
}

// A 24 x 24 frame: an 8-pixel dark rim with a lighter corner dot, a light middle.
std::shared_ptr<Sprite> FrameSprite() {
    // The corner dot is tested before the rim, since each dot pixel also counts as rim. Pixel (2,
    // 2) is a dot, (10, 2) is rim and (12, 12) is middle.
    auto t = std::make_shared<Texture>(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            bool rim = x < 8 || y < 8 || x >= 16 || y >= 16;
            bool corner = (x < 4 || x >= 20) && (y < 4 || y >= 20);
            t->SetPixel(x, y, corner ? Color{1, 0.8f, 0.2f, 1} : rim ? Color{0.2f, 0.3f, 0.7f, 1} : Color{0.8f, 0.85f, 1, 1});
        }
    // Point filtering keeps the colour edges hard when the sprite is stretched, so the expected
    // pictures show exact borders.
    t->SetFilter(TextureFilter::Point);
    t->Apply();
    // The border of 8 on each side equals the rim width, so slicing cuts the sprite exactly where
    // the colours change and leaves an 8 x 8 middle.
    return std::make_shared<Sprite>(t, platform::Rect{0, 0, 24, 24}, Sprite::Border{8, 8, 8, 8}, Vec2{0.5f, 0.5f}, 100.0f);
}

// The members are destroyed in reverse order, so the engine goes before the temporary directory
// its options were made from. The two canvas pointers belong to the current engine's scene and are
// valid only after Open.
class PictureTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so software rendering is chosen before any
    // engine exists.
    static void SetUpTestSuite() { UseSoftwareRendering(); }
    TempDir dir;
    std::unique_ptr<Engine> engine;
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;

    // May be called again within a test: the new engine replaces the old one and both canvas
    // pointers are set afresh, but pointers a test took from the earlier scene are then dead. The
    // background is made first so that it is the canvas's first child and lies behind what the
    // test adds.
    void Open(int w, int h) {
        engine = std::make_unique<Engine>(Screen(dir, w, h));
        canvasObject = engine->GetScene().CreateObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        Background({0.12f, 0.12f, 0.16f, 1});
    }
    // A full-screen plain image: pictures start from an opaque background.
    void Background(Color c) {
        UIRectangle* r = NewRect("Background");
        r->SetAnchorMin({0, 0});
        r->SetAnchorMax({1, 1});
        // With anchors at opposite corners the size delta is added to the parent's size, so it
        // must be zero here. The default of 100 from NewRect would make the background 100 units
        // larger than the canvas each way.
        r->SetSizeDelta({0, 0});
        r->Owner().AddComponent<UIImage>()->SetColor(c);
    }
    // A null parent means the canvas object, so Open must have run before this or Img is called.
    UIRectangle* NewRect(const std::string& name, SceneObject* parent = nullptr, Vec2 pos = {}, Vec2 size = {100, 100}) {
        SceneObject* o = engine->GetScene().CreateObject(name, parent ? parent : canvasObject);
        auto* r = o->AddComponent<UIRectangle>();
        r->SetAnchoredPosition(pos);
        r->SetSizeDelta(size);
        return r;
    }
    UIImage* Img(const std::string& name, Vec2 pos, Vec2 size, SceneObject* parent = nullptr) {
        return NewRect(name, parent, pos, size)->Owner().AddComponent<UIImage>();
    }
};

// The four images are placed so that none overlap and all fit in 240 x 160. For example, the
// sliced one spans x from -30 to 110 and the simple one ends at x = -56, measured from the centre.
TEST_F(PictureTest, SlicedAndFilledImages) {
    Open(240, 160);
    auto sprite = FrameSprite();
    UIImage* simple = Img("simple", {-80, 40}, {48, 48});
    simple->SetSprite(sprite);
    UIImage* sliced = Img("sliced", {40, 40}, {140, 56});
    sliced->SetSprite(sprite);
    sliced->SetType(UIImage::Type::Sliced);
    UIImage* horizontal = Img("horizontal", {-60, -40}, {100, 40});
    horizontal->SetSprite(sprite);
    horizontal->SetType(UIImage::Type::Filled);
    horizontal->SetFillMethod(UIImage::FillMethod::Horizontal);
    // Fills 60 of the 100 units of width. The radial image below covers 0.3 of a turn, which is
    // 108 degrees.
    horizontal->SetFillAmount(0.6f);
    UIImage* radial = Img("radial", {70, -40}, {56, 56});
    radial->SetSprite(sprite);
    radial->SetType(UIImage::Type::Filled);
    radial->SetFillMethod(UIImage::FillMethod::Radial360);
    radial->SetFillAmount(0.3f);
    EXPECT_TRUE(MatchesPicture(RenderScene(*engine), "platform/ui/pictures/images.png"));
}

TEST_F(PictureTest, TextWrapsAndFollowsRichText) {
    Open(240, 120);
    // The label leaves a margin of 10 units on each side of the 240 x 120 screen, and its width of
    // 220 is what the lines wrap against.
    Text* t = NewRect("label", nullptr, {0, 0}, {220, 100})->Owner().AddComponent<Text>();
    t->SetFontSize(16);
    t->SetText("Shop: <color=#ff5050>red sale</color>, <size=24>big</size> coins and <b>bold</b> words wrap");
    // Glyph edges may differ by a little between FreeType builds.
    EXPECT_TRUE(MatchesPicture(RenderScene(*engine), "platform/ui/pictures/text.png", PictureTolerance{8, 40}));
}

// The same panel on two screens, scaled against a 400 x 300 reference.
TEST_F(PictureTest, CanvasScalesWithTheScreen) {
    for (auto [w, h, file] : {std::tuple{400, 300, "scale_400x300.png"}, std::tuple{800, 450, "scale_800x450.png"}}) {
        // Each pass opens a fresh engine, so nothing carries over from the first screen size to
        // the second.
        Open(w, h);
        canvas->scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
        canvas->referenceResolution = {400, 300};
        // At 400 x 300 both ratios to the reference are 1, so the weight has no effect. At 800 x
        // 450 the width ratio is 2 and the height ratio 1.5, so the halfway weight matters.
        canvas->matchWidthOrHeight = 0.5f;
        auto sprite = FrameSprite();
        UIImage* panel = Img("panel", {0, 0}, {300, 200});
        panel->SetSprite(sprite);
        panel->SetType(UIImage::Type::Sliced);
        UIImage* corner = Img("corner", {0, 0}, {60, 40}, nullptr);
        auto* r = corner->Rectangle();
        // Anchors and pivot all sit at the upper right, so the position of (-10, -10) puts the
        // image's own upper right corner 10 units inside the screen's. On the 400 x 300 screen it
        // spans (330, 250) to (390, 290).
        r->SetAnchorMin({1, 1});
        r->SetAnchorMax({1, 1});
        r->SetPivot({1, 1});
        r->SetAnchoredPosition({-10, -10});
        corner->SetColor({0.9f, 0.3f, 0.3f, 1});
        EXPECT_TRUE(MatchesPicture(RenderScene(*engine), std::string("platform/ui/pictures/") + file)) << file;
    }
}

TEST_F(PictureTest, ParticlesDrawBetweenCanvasesBySortingOrder) {
    Open(160, 120);
    Img("panel", {0, 0}, {140, 100})->SetColor({0.25f, 0.3f, 0.5f, 1});
    // The effect is a child of the first canvas, but its own sorting order decides when it is
    // drawn. Order 1 puts it below the top canvas at 2.
    SceneObject* fx = engine->GetScene().CreateObject("fx", canvasObject);
    auto* particles = fx->AddComponent<ParticleRenderer>();
    particles->area = {140, 100};
    particles->startColor = {1, 0.55f, 0.1f, 1};
    particles->size = 32;
    particles->count = 40;
    particles->SetSharedMaterial(std::make_shared<Material>("Particles/Alpha Blended"));
    particles->SetSortingOrder(1);
    SceneObject* top = engine->GetScene().CreateObject("TopCanvas");
    top->AddComponent<Canvas>()->sortingOrder = 2;
    SceneObject* button = engine->GetScene().CreateObject("button", top);
    button->AddComponent<UIRectangle>()->SetSizeDelta({60, 30});
    button->AddComponent<UIImage>()->SetColor({0.9f, 0.9f, 0.9f, 1});
    Image below = RenderScene(*engine);
    EXPECT_TRUE(MatchesPicture(below, "platform/ui/pictures/particles_below_button.png"));
    // The button's 0.9 becomes 0.9 * 255 = 229.5, stored as 230 or e6, with full alpha. Pixel (80,
    // 60) is the middle of the screen and of the button.
    EXPECT_EQ(PixelAt(below, 80, 60), 0xe6e6e6ffu) << "the button covers the particles";

    // Above the top canvas, the particles cover the button too.
    particles->SetSortingOrder(3);
    Image above = RenderScene(*engine);
    EXPECT_TRUE(MatchesPicture(above, "platform/ui/pictures/particles_above_button.png"));
    size_t changed = 0;
    // The loops cover exactly the 60 x 30 button centred at (80, 60), which is 1800 pixels. The
    // particles need not fill it, so just over 100 changed pixels are enough.
    for (int y = 45; y < 75; ++y)
        for (int x = 50; x < 110; ++x) changed += PixelAt(above, x, y) != PixelAt(below, x, y);
    EXPECT_GT(changed, 100u) << "particles drawn over the button";
}

TEST_F(PictureTest, StencilMaskOfImagesClipsTheTarget) {
    Open(120, 120);
    // A pixel turns white when its centre, hence the added 0.5, lies within 15 of the texture's
    // middle. Pixel (1, 16) is 14.5 away and is set; (0, 16) is 15.5 away and is left alone.
    auto disc = std::make_shared<Texture>(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (std::hypot(x + 0.5f - 16, y + 0.5f - 16) <= 15) disc->SetPixel(x, y, Color::White());
    disc->Apply();
    auto discSprite = std::make_shared<Sprite>(disc, platform::Rect{0, 0, 32, 32}, Sprite::Border{}, Vec2{0.5f, 0.5f}, 100.0f);
    UIImage* base = Img("base", {0, 0}, {100, 100});
    base->SetSprite(discSprite);
    auto bottom = std::make_shared<Material>("UI/stencil_mask_bottom");
    bottom->SetFloat("_Stencil", 1);
    bottom->SetFloat("_StencilComp", 1);
    bottom->SetFloat("_StencilOpFail", 2);
    bottom->SetFloat("_StencilWriteMask", 1);
    base->SetMaterial(bottom);
    // The target comes after the base in the hierarchy, so the base has already been drawn when
    // the target is. It fills the whole screen, so the round outline in the picture can only come
    // from the base's disc.
    UIImage* target = Img("target", {0, 0}, {120, 120});
    target->SetSprite(FrameSprite());
    // Graphics without a material of their own share the default one, so the stencil values go on
    // a copy. Setting them on the shared material would also change the background image.
    auto equal = Material::CopyOf(*target->GetMaterial());
    equal->SetFloat("_Stencil", 1);
    equal->SetFloat("_StencilComp", 3);
    equal->SetFloat("_StencilOp", 0);
    target->SetMaterial(equal);
    EXPECT_TRUE(MatchesPicture(RenderScene(*engine), "platform/ui/pictures/stencil_mask.png"));
}

} // namespace
} // namespace velmor::test
