// Stencil-cut images: the materials made at creation, the grid, the click rule, pieces,
// SetStencil, the static re-mask that follows an effect mask, and the mask-texture image.
#include <gtest/gtest.h>

#include "host/ui/MaskStencil.h"
#include "host/ui/UIEffect.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "host/ui/WidgetFixture.h"

namespace velmor {
namespace {

using namespace velmor::platform;

// Builds small widget trees and checks how the stencil component cuts one image into pieces.
// Widget assembles the tree while it is inactive and then activates it, so the component wakes
// with its references in place. A test then calls Init to lay the grid and clicks the button, or
// calls AddMask, to place pieces, and reads back materials, positions and child names. Removed
// pieces stay among the children until the frame ends, so the helpers skip destroyed ones.
std::shared_ptr<Sprite> SpriteOf(int w, int h, const std::string& name) {
    auto t = std::make_shared<Texture>(w, h);
    t->Fill({1, 1, 1, 1});
    auto s = std::make_shared<Sprite>(t, platform::Rect{0, 0, float(w), float(h)}, Sprite::Border{}, Vec2{0.5f, 0.5f}, 100.0f);
    s->SetName(name);
    return s;
}

// The member pointers describe the tree made by the latest Widget call; a second call overwrites
// them. The scene objects behind them are not owned here.
class MaskStencilTest : public test::WidgetTest {
protected:
    // A widget of `size` with base, target, content rectangles and four piece sprites,
    // set up as a template would before the component wakes.
    MaskStencil* Widget(Vec2 size, bool withStaticReMask = false, SceneObject* parent = nullptr) {
        widget = Node("Widget", parent, size);
        widget->SetActive(false);
        base = ImageNode("Base", widget, size);
        lines = Node("Lines", widget);
        pieces = Node("Pieces", widget);
        // Reset to null when no re-mask is asked for, so the component's staticReMask field is
        // left unset below.
        reMask = withStaticReMask ? ImageNode("ReMask", widget) : nullptr;
        target = ImageNode("Target", widget, size);
        button = widget->AddComponent<Button>();
        auto* m = widget->AddComponent<MaskStencil>();
        m->baseImage = Ref<UIImage>(base);
        m->targetImage = Ref<UIImage>(target);
        m->maskContent = Ref<UIRectangle>(pieces->GetComponent<UIRectangle>());
        m->lineContent = Ref<UIRectangle>(lines->GetComponent<UIRectangle>());
        if (reMask) m->staticReMask = Ref<UIImage>(reMask);
        // Each name carries the sprite's index in maskSprites, which lets PieceSprites show which
        // entry a click picked.
        for (int i = 0; i < 4; ++i) m->maskSprites.push_back(SpriteOf(100 + i, 100, "piece" + std::to_string(i)));
        // Larger than the 100-unit cells, so a line picture stretched to its cell could not pass
        // for one at native size.
        m->lineTex = std::make_shared<Texture>(120, 120);
        m->mask_width = 100;
        widget->SetActive(true);
        return m;
    }
    // Lists live pieces in child order as "object:sprite". Each live child must have an image with
    // a sprite, since both are dereferenced unchecked.
    std::vector<std::string> PieceSprites() {
        std::vector<std::string> out;
        for (SceneObject* c : pieces->Children())
            if (!c->IsDestroyed()) out.push_back(c->Name() + ":" + c->GetComponent<UIImage>()->GetSprite()->Name());
        return out;
    }
    size_t LiveChildren(SceneObject* o) {
        size_t n = 0;
        for (SceneObject* c : o->Children()) n += !c->IsDestroyed();
        return n;
    }
    // No value expected in these tests is negative, so a property that falls back to -1 fails its
    // comparison.
    float F(const MaterialPtr& m, const char* name) { return m->GetFloat(name, -1); }

    SceneObject *widget = nullptr, *lines = nullptr, *pieces = nullptr;
    UIImage *base = nullptr, *target = nullptr, *reMask = nullptr;
    Button* button = nullptr;
};

// Reads the materials straight after activation, before any Init: they come from waking, not from
// laying a grid.
TEST_F(MaskStencilTest, CreationGivesEachImageItsStencilMaterial) {
    MaskStencil* m = Widget({300, 200}, true);
    MaterialPtr b = base->GetMaterial(), t = target->GetMaterial(), r = reMask->GetMaterial();
    EXPECT_EQ(b->ShaderName(), "UI/stencil_mask_bottom");
    EXPECT_EQ(F(b, "_Stencil"), 1);
    EXPECT_EQ(F(b, "_StencilComp"), 1);
    EXPECT_EQ(F(b, "_StencilOpFail"), 2);
    EXPECT_EQ(F(b, "_StencilWriteMask"), 1);
    EXPECT_EQ(t->ShaderName(), "UI/Default");
    // The shader name matches the default material's, so only the pointer comparison proves that
    // the target has its own instance. Stencil values written to the shared one would reach other
    // graphics.
    EXPECT_NE(t, Graphic::DefaultMaterial(*engine));
    EXPECT_EQ(F(t, "_StencilComp"), 3);
    EXPECT_EQ(F(t, "_StencilOp"), 0);
    EXPECT_EQ(r->ShaderName(), "UI/stencil_mask_bottom");
    EXPECT_EQ(F(r, "_StencilComp"), 3);
    EXPECT_EQ(m->MaskMaterial()->ShaderName(), "UI/stencil_mask");
    EXPECT_FALSE(m->FollowsStaticParent()) << "no effect mask above: the re-mask stays";

    // Reference and write mask differ (4 and 6), so mixing them up would show. The material
    // pointers were taken before this call, so the checks also need SetStencil to change those
    // same materials in place.
    m->SetStencil(4, 6);
    EXPECT_EQ(F(b, "_Stencil"), 4);
    EXPECT_EQ(F(b, "_StencilWriteMask"), 6);
    EXPECT_EQ(F(t, "_Stencil"), 4);
    EXPECT_EQ(F(r, "_Stencil"), 4);
    EXPECT_EQ(F(r, "_StencilWriteMask"), 4) << "the reference, not the write mask";
}

TEST_F(MaskStencilTest, AGridOfTwoByThreeOnThreeHundredUnits) {
    MaskStencil* m = Widget({300, 200});
    // Two rows of three 100-unit cells span exactly the 300 x 200 widget, hence scale 1. Positions
    // run row by row from the top: index = row * 3 + column, so index 3 is row 1, column 0, with
    // corner (-150, -100) and centre (-100, -50).
    m->Init({100, 100}, 2, 3);
    EXPECT_FLOAT_EQ(m->Mask_Scale(), 1);
    EXPECT_FLOAT_EQ(m->MaskSpacing(), 100);
    ASSERT_EQ(m->MaskPositions().size(), 6u);
    // Piece pictures centred on their cell: the corner of cell (r, c) is (-150 + 100c, -100 + 100(1 - r)).
    EXPECT_EQ(m->MaskPositions()[0], (Vec2{-100, 50})) << "top left";
    EXPECT_EQ(m->MaskPositions()[2], (Vec2{100, 50}));
    EXPECT_EQ(m->MaskPositions()[3], (Vec2{-100, -50})) << "the bottom row starts";
    ASSERT_EQ(LiveChildren(lines), 6u);
    // Line names count from 1, so "line4" sits on MaskPositions()[3].
    SceneObject* line4 = lines->Find("line4");
    ASSERT_TRUE(line4);
    EXPECT_EQ(line4->GetComponent<UIRectangle>()->AnchoredPosition(), (Vec2{-100, -50}));
    EXPECT_FALSE(line4->GetComponent<RawImage>()->raycastTarget);
    EXPECT_EQ(line4->GetComponent<UIRectangle>()->SizeDelta(), (Vec2{120, 120})) << "native size";
    // The container was created without a size; Init gives it that of the whole grid, 3 * 100 by 2
    // * 100.
    EXPECT_EQ(pieces->GetComponent<UIRectangle>()->SizeDelta(), (Vec2{300, 200}));
}

TEST_F(MaskStencilTest, ClicksFillATwoByTwoGridWithSpritesZeroTwoThreeOne) {
    MaskStencil* m = Widget({200, 200});
    m->Init({100, 100}, 2, 2);
    m->Init({100, 100}, 2, 2); // a second Init arms the button once
    EXPECT_EQ(button->ListenerCount(), 1u);
    // One click more than there are cells: the fifth finds the grid full and adds nothing.
    for (int i = 0; i < 5; ++i) button->Click();
    EXPECT_EQ(PieceSprites(), (std::vector<std::string>{"mask1:piece0", "mask2:piece2", "mask3:piece3", "mask4:piece1"}));
    EXPECT_EQ(m->MaskCount(), 4);
    // Pieces share one material, compared by pointer. Walking the children unfiltered works
    // because no piece has been removed in this test.
    for (SceneObject* c : pieces->Children()) EXPECT_EQ(c->GetComponent<UIImage>()->GetMaterial(), m->MaskMaterial());
    EXPECT_EQ(F(m->MaskMaterial(), "_StencilComp"), 8);
    EXPECT_EQ(F(m->MaskMaterial(), "_StencilOp"), 1);
    EXPECT_EQ(pieces->Find("mask4")->GetComponent<UIRectangle>()->AnchoredPosition(), m->MaskPositions()[3]);
}

TEST_F(MaskStencilTest, ANewInitStartsAgainAndSetStencilReachesOnlyNewPieces) {
    MaskStencil* m = Widget({200, 200});
    m->Init({100, 100}, 2, 2);
    button->Click();
    engine->Step(); // the old pieces go at the end of the frame
    m->Init({100, 100}, 2, 2);
    engine->Step();
    EXPECT_EQ(LiveChildren(pieces), 0u);
    // The second Init replaces the line pictures: 4 remain, not 8.
    EXPECT_EQ(LiveChildren(lines), 4u);
    button->Click();
    // The piece count restarts too, so the next click gives the first name and first sprite again.
    EXPECT_EQ(PieceSprites(), (std::vector<std::string>{"mask1:piece0"}));
}

TEST_F(MaskStencilTest, GridLineOffsetIsScaledByAtLeastFourTenths) {
    MaskStencil* m = Widget({30, 30});
    m->line_offset = {10, -5};
    // Three 100-unit columns in 30 units give 30 / 300 = 0.1. The offset uses the floor of 0.4
    // instead: (10 * 0.4, -5 * 0.4) = (4, -2), where the plain scale would give (1, -0.5).
    m->Init({100, 100}, 3, 3); // scale 0.1
    EXPECT_FLOAT_EQ(m->Mask_Scale(), 0.1f);
    Vec2 at = lines->GetComponent<UIRectangle>()->AnchoredPosition();
    EXPECT_FLOAT_EQ(at.x, 4);
    EXPECT_FLOAT_EQ(at.y, -2);
}

TEST_F(MaskStencilTest, BadInputPlacesNothing) {
    MaskStencil* m = Widget({200, 200});
    m->Init({100, 100}, 2, 2);
    // Valid indices are 0 to 3. An index past the end is ignored silently, while a negative one
    // logs.
    m->AddMask(4);
    m->AddMask(-1);
    EXPECT_EQ(m->MaskCount(), 0);
    EXPECT_EQ(logged.size(), 1u) << "one warning, for the negative index";
    logged.clear();
    // Zero columns must also drop the positions of the earlier grid; otherwise the click and
    // AddMask below would still find cells. The one warning is counted over all three calls.
    m->Init({100, 100}, 2, 0);
    EXPECT_TRUE(m->MaskPositions().empty());
    button->Click();
    m->AddMask(0);
    EXPECT_EQ(m->MaskCount(), 0);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(MaskStencilTest, TheStaticReMaskFollowsTheNearestEffectMask) {
    SceneObject* panel = Node("Panel", nullptr, {400, 300});
    SceneObject* effect = Node("Effect", panel, {300, 300}, {30, 40});
    effect->AddComponent<UIEffectMask>();
    // The effect mask is in place before the widget is activated beneath it, since the search for
    // a mask above happens when the component wakes.
    MaskStencil* m = Widget({200, 200}, true, effect);
    EXPECT_TRUE(m->FollowsStaticParent());
    EXPECT_EQ(m->StaticParent(), effect);
    effect->GetComponent<UIRectangle>()->SetAnchoredPosition({-50, 10});
    // The re-mask is brought into line during a frame, so the comparison needs a step after the
    // move.
    engine->Step();
    EXPECT_EQ(reMask->Owner().Position(), effect->Position());
}

TEST_F(MaskStencilTest, AMaskImageDrawsWithTheMaskTextureShader) {
    SceneObject* o = Node("Masked");
    auto* image = o->AddComponent<MaskImage>();
    EXPECT_EQ(image->GetMaterial()->ShaderName(), "UI/ui_tex_mask");
    auto mask = std::make_shared<Texture>(4, 4);
    image->SetMaskTex(mask);
    // The material is fetched again after SetMaskTex, so the check looks at what the image uses
    // now.
    EXPECT_EQ(image->GetMaterial()->GetTexture("_MaskTex"), mask);
}

} // namespace
} // namespace velmor
