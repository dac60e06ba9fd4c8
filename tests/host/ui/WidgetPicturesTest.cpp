// Pictures of the widgets that cut and draw: a stencil-cut image with knocked-out cells, a
// scratch card after a few stamps, particles above their panel clipped to an effect mask,
// two nested masks; and a check that the stencil compare is what cuts.
#include <gtest/gtest.h>

#include <cmath>

#include "host/ui/MaskStencil.h"
#include "host/ui/ScratchSurface.h"
#include "host/ui/UIEffect.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screenshot.h"
#include "host/ui/WidgetFixture.h"
#include "support/PictureCompare.h"

namespace velmor {
namespace {

using namespace velmor::platform;
using test::MatchesPicture;
using test::PixelAt;

// The sprite spans the whole texture with its pivot in the middle. Apply is called here, so the
// disc, stripe and solid helpers only have to write pixels.
std::shared_ptr<Sprite> SpriteOf(std::shared_ptr<Texture> t) {
    t->Apply();
    return std::make_shared<Sprite>(t, platform::Rect{0, 0, float(t->Width()), float(t->Height())}, Sprite::Border{},
                                    Vec2{0.5f, 0.5f}, 100.0f);
}
// Distances are taken from pixel centres, hence the 0.5, and the radius stops one pixel short of
// the edge. A disc of 64 has radius 31 around (32, 32); pixels beyond it are never written.
std::shared_ptr<Texture> Disc(int size) {
    auto t = std::make_shared<Texture>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f) <= size / 2.0f - 1) t->SetPixel(x, y, Color::White());
    return t;
}
// Diagonal stripes of two colours.
std::shared_ptr<Texture> Stripes(int size, Color a, Color b) {
    auto t = std::make_shared<Texture>(size, size);
    // The band number is (x + y) / 8 in whole numbers: sums 0 to 7 give band 0 and colour b, 8 to
    // 15 give band 1 and colour a.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) t->SetPixel(x, y, ((x + y) / 8) % 2 ? a : b);
    // Point filtering keeps the stripe edges hard when the sprite is drawn larger than its
    // texture.
    t->SetFilter(TextureFilter::Point);
    return t;
}
std::shared_ptr<Texture> Solid(int w, int h, Color c) {
    auto t = std::make_shared<Texture>(w, h);
    t->Fill(c);
    return t;
}
// A frame two pixels thick: k takes the two outermost rows or columns on either side while i runs
// along them. The inside is left unwritten.
std::shared_ptr<Texture> Outline(int size) {
    auto t = std::make_shared<Texture>(size, size);
    for (int i = 0; i < size; ++i)
        for (int k : {0, 1, size - 2, size - 1}) {
            t->SetPixel(i, k, {1, 1, 1, 0.8f});
            t->SetPixel(k, i, {1, 1, 1, 0.8f});
        }
    return t;
}

class WidgetPictureTest : public test::WidgetTest {
protected:
    // Runs once before the first test of the suite, so the pictures are all rendered in software.
    static void SetUpTestSuite() { test::UseSoftwareRendering(); }
    // Adds a background as large as the canvas right after opening it. It has to be the first
    // node, because later nodes are drawn over it.
    void Open(int w, int h) {
        WidgetTest::Open(w, h);
        ImageNode("Background", nullptr, {float(w), float(h)})->SetColor({0.12f, 0.12f, 0.16f, 1});
    }
    // The pixel positions in the tests count on this size: a node placed without an offset has its
    // centre at (100, 80).
    void SetUp() override { Open(200, 160); }
    // Children of the canvas are drawn in order: a panel behind everything.
    Image Picture() {
        // A frame runs before rendering, so a test can change its objects and call Picture again
        // to see the result.
        engine->Step();
        return RenderScene(*engine);
    }
};

// The background colour in bytes: 0.12 * 255 rounds to 31, or 0x1f, and 0.16 * 255 rounds to 41,
// or 0x29.
constexpr uint32_t kBackground = 0x1f1f29ffu;

TEST_F(WidgetPictureTest, AStencilCutImageWithTwoKnockedOutCells) {
    SceneObject* w = Node("Widget", nullptr, {160, 160});
    // The widget stays inactive until its fields are filled in, so that it comes to life with its
    // images, contents and sprites already set.
    w->SetActive(false);
    UIImage* base = ImageNode("Base", w, {160, 160});
    base->SetSprite(SpriteOf(Disc(64)));
    SceneObject* pieces = Node("Pieces", w);
    UIImage* target = ImageNode("Target", w, {160, 160});
    target->SetSprite(SpriteOf(Stripes(64, {0.95f, 0.6f, 0.1f, 1}, {0.8f, 0.2f, 0.3f, 1})));
    SceneObject* lines = Node("Lines", w);
    auto* button = w->AddComponent<Button>();
    auto* m = w->AddComponent<MaskStencil>();
    m->baseImage = Ref<UIImage>(base);
    m->targetImage = Ref<UIImage>(target);
    m->maskContent = Ref<UIRectangle>(pieces->GetComponent<UIRectangle>());
    m->lineContent = Ref<UIRectangle>(lines->GetComponent<UIRectangle>());
    auto square = SpriteOf(Solid(100, 100, Color::White()));
    m->maskSprites = {square, square, square, square};
    m->lineTex = Outline(100);
    m->mask_width = 100;
    w->SetActive(true);
    m->Init({100, 100}, 2, 2);
    // Each click knocks out one more piece, so two clicks leave the bottom row whole.
    button->Click();
    button->Click();

    Image picture = Picture();
    EXPECT_TRUE(MatchesPicture(picture, "host/ui/pictures/mask_stencil.png"));
    // The disc is drawn 160 wide with a radius of about 77 around (100, 80). This point is 40 from
    // the centre and the next one 50, so both lie inside the disc and only the knocked-out piece
    // tells them apart. The last point is 96 away.
    EXPECT_NE(PixelAt(picture, 100, 120), kBackground) << "inside the disc, bottom row: the target";
    EXPECT_EQ(PixelAt(picture, 70, 40), kBackground) << "the first piece knocked the top left out";
    EXPECT_EQ(PixelAt(picture, 25, 20), kBackground) << "outside the disc";
}

TEST_F(WidgetPictureTest, TheStencilCompareIsWhatCuts) {
    UIImage* base = ImageNode("Base", nullptr, {80, 80});
    base->SetSprite(SpriteOf(Disc(32)));
    // The base marks the disc's shape in the stencil with the value 1 without showing itself:
    // under "not equal" below, the middle of the disc has the background colour.
    auto bottom = std::make_shared<Material>("UI/stencil_mask_bottom");
    bottom->SetFloat("_Stencil", 1);
    bottom->SetFloat("_StencilComp", 1);
    bottom->SetFloat("_StencilOpFail", 2);
    base->SetMaterial(bottom);
    UIImage* target = ImageNode("Target", nullptr, {160, 160});
    auto m = std::make_shared<Material>();
    m->SetFloat("_Stencil", 1);
    m->SetFloat("_StencilComp", 3);
    target->SetMaterial(m);
    target->SetColor({0.2f, 0.8f, 0.3f, 1});
    Image equal = Picture();
    EXPECT_EQ(PixelAt(equal, 100, 80), 0x33cc4cffu) << "inside the disc";
    // The point is 70 from the centre, outside the disc's radius of 37.5 but within the target,
    // which reaches from x 20 to 180. Only the stencil can keep the target from showing here.
    EXPECT_EQ(PixelAt(equal, 30, 80), kBackground) << "equal fails outside the disc";
    for (float comp : {6.0f, 8.0f}) { // not equal, always
        // The target already holds this material, so changing the value in place is enough for the
        // next picture. Not equal must give the reverse of the first picture, and always must fill
        // both points.
        m->SetFloat("_StencilComp", comp);
        Image other = Picture();
        EXPECT_EQ(PixelAt(other, 30, 80), 0x33cc4cffu) << comp;
        EXPECT_EQ(PixelAt(other, 100, 80), comp == 8 ? 0x33cc4cffu : kBackground) << comp;
    }
}

TEST_F(WidgetPictureTest, AScratchCardAfterFiveStamps) {
    SceneObject* behind = Node("Prize", nullptr, {128, 128});
    behind->AddComponent<UIImage>()->SetColor({0.3f, 0.85f, 0.4f, 1});
    SceneObject* card = Node("Card", nullptr, {128, 128});
    card->SetActive(false);
    card->AddComponent<UIImage>()->SetSprite(SpriteOf(Stripes(64, {0.75f, 0.75f, 0.8f, 1}, {0.6f, 0.6f, 0.65f, 1})));
    auto* m = card->AddComponent<MaskRender>();
    // The scratch area starts 8 in from the card's edge and is 48 wide; divided into 3 lines, that
    // gives the pitch of 16.
    m->sx = m->sy = 8;
    m->swidth = m->sheight = 48;
    m->rubline = 3;
    m->rubber_width = 18; // scale 1, pitch 16
    m->listRubbers.push_back(SpriteOf(Disc(18)));
    card->SetActive(true);
    for (int i = 0; i < 5; ++i) m->rub(0);
    // 40 is the start 8 plus two pitches, the third column. The height 8 counts from the bottom,
    // which puts the stamp low on the card.
    m->rubAt(40, 8, 0); // and one by hand, lower right

    Image picture = Picture();
    EXPECT_TRUE(MatchesPicture(picture, "host/ui/pictures/scratch_card.png"));
    // The first stamp revealed the prize at the top left of the scratch area.
    EXPECT_EQ(PixelAt(picture, 36 + 2 * 17, 80 - 64 + 2 * 12), 0x4cd966ffu);
}

TEST_F(WidgetPictureTest, ParticlesAboveTheirPanelClippedToAnEffectMask) {
    ImageNode("Panel", nullptr, {180, 140})->SetColor({0.25f, 0.3f, 0.5f, 1});
    SceneObject* maskObject = Node("Mask", nullptr, {100, 60});
    maskObject->AddComponent<UIImage>();
    auto* mask = maskObject->AddComponent<UIEffectMask>();
    SceneObject* fx = scene().CreateObject("fx", maskObject);
    auto* particles = fx->AddComponent<ParticleRenderer>();
    // The particles spread over the panel's full 180 x 140, well past the 100 x 60 mask, so
    // without clipping they would show outside it.
    particles->area = {180, 140};
    particles->count = 60;
    particles->size = 28;
    particles->startColor = {1, 0.55f, 0.1f, 1};
    UIImage* cover = ImageNode("Cover", nullptr, {40, 40}, {-70, 0}); // drawn after the mask, on the canvas
    cover->SetColor({0.9f, 0.9f, 0.9f, 1});
    Image picture = Picture();
    EXPECT_EQ(particles->SortingOrder(), 1);
    EXPECT_EQ(particles->GetMaterial()->GetFloat("_StencilComp"), 3);
    EXPECT_EQ(mask->StencilID(), 1);
    EXPECT_TRUE(MatchesPicture(picture, "host/ui/pictures/particles_in_mask.png"));
    // Taken in a corner of the panel clear of both mask and cover, as the plain colour to compare
    // with.
    const uint32_t panel = PixelAt(picture, 15, 15);
    size_t outside = 0, inside = 0;
    for (int y = 10; y < 150; ++y)
        for (int x = 10; x < 190; ++x) {
            // The mask's rectangle in pixels: 100 - 50 to 100 + 50 across and 80 - 30 to 80 + 30
            // down.
            bool in = x >= 50 && x < 150 && y >= 50 && y < 110;
            uint32_t p = PixelAt(picture, x, y);
            if (in) inside += p != panel;
            else outside += p != panel && p != 0xe6e6e6ffu;
        }
    EXPECT_EQ(outside, 0u) << "nothing drawn outside the mask";
    EXPECT_GT(inside, 500u) << "particles inside it";
}

TEST_F(WidgetPictureTest, TwoNestedMasks) {
    SceneObject* outer = Node("Outer", nullptr, {160, 120});
    outer->AddComponent<UIImage>()->SetSprite(SpriteOf(Disc(64)));
    outer->AddComponent<UIEffectMask>();
    ImageNode("Green", outer, {200, 200})->SetColor({0.3f, 0.8f, 0.4f, 1});
    SceneObject* inner = Node("Inner", outer, {60, 60}, {20, 10});
    inner->AddComponent<UIImage>();
    auto* innerMask = inner->AddComponent<UIEffectMask>();
    ImageNode("Red", inner, {200, 200})->SetSprite(SpriteOf(Stripes(32, {0.9f, 0.2f, 0.2f, 1}, {0.7f, 0.1f, 0.4f, 1})));
    Image picture = Picture();
    // The inner number 3 has the bit of an outermost mask's 1 in it as well as a bit of its own.
    EXPECT_EQ(innerMask->StencilID(), 3);
    EXPECT_TRUE(MatchesPicture(picture, "host/ui/pictures/nested_masks.png"));
    // The green image is 200 x 200 and would cover this corner, so the background here shows that
    // the outer mask cut it.
    EXPECT_EQ(PixelAt(picture, 5, 5), kBackground);
}

} // namespace
} // namespace velmor
