// Stencil state from material properties, with the panels' numbering of compare functions
// and operations, for every shader of the library.
#include "platform/render/ShaderLibrary.h"
#include "platform/render/StencilState.h"
#include "platform/render/RenderFixture.h"

namespace velmor::test {
namespace {

enum Comp { Disabled, Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum Op { Keep, Zero, Replace, IncrSat, DecrSat, Invert, IncrWrap, DecrWrap };

// Fills the whole picture's stencil with `value` (draws no colour).
void WriteStencil(ListBuilder& b, int value, Rect area) {
    auto m = MakeMaterial();
    SetStencil(*m, value, Always, Replace);
    m->SetFloat("_ColorMask", 0);
    b.Quad(m, area);
}

// Paints `color` wherever the stencil holds `value`.
void Probe(ListBuilder& b, int value, Color color) {
    auto m = MakeMaterial();
    SetStencil(*m, value, Equal, Keep);
    b.Quad(m, {0, 0, float(b.list.width), float(b.list.height)}, color);
}

TEST(StencilStateTest, UnsetPropertiesLeaveTheStencilAloneAndBadNumbersFallBack) {
    Material plain;
    EXPECT_EQ(ReadStencilState(plain), StencilState{});
    Material odd;
    odd.SetFloat("_StencilComp", 9);
    odd.SetFloat("_StencilOp", -1);
    odd.SetFloat("_Stencil", 300);
    odd.SetFloat("_StencilReadMask", 2.4f); // (3 + 1) * 0.5 style values round to whole bits
    EXPECT_EQ(ReadStencilState(odd).compare, StencilCompare::Always);
    EXPECT_EQ(ReadStencilState(odd).passOp, StencilOperation::Keep);
    EXPECT_EQ(ReadStencilState(odd).reference, 0);
    EXPECT_EQ(ReadStencilState(odd).readMask, 2);
    EXPECT_EQ(ReadStencilState(plain, 0).colorMask, 0); // the shader's own colour mask
}

// The reference is compared with the buffer: "less" passes where reference < buffer.
TEST_F(RenderTest, CompareFunctionsFollowTheNumbering) {
    struct Case {
        int comp, reference, buffer;
        bool drawn;
    } cases[] = {
        {Disabled, 9, 5, true},  {Never, 5, 5, false},       {Less, 4, 5, true},          {Less, 5, 5, false},
        {Equal, 5, 5, true},     {Equal, 4, 5, false},       {LessEqual, 5, 5, true},     {LessEqual, 6, 5, false},
        {Greater, 6, 5, true},   {Greater, 5, 5, false},     {NotEqual, 4, 5, true},      {NotEqual, 5, 5, false},
        {GreaterEqual, 5, 5, true}, {GreaterEqual, 4, 5, false}, {Always, 0, 5, true},
    };
    for (const Case& c : cases) {
        ListBuilder b(2, 2);
        WriteStencil(b, c.buffer, {0, 0, 2, 2});
        auto m = MakeMaterial();
        SetStencil(*m, c.reference, c.comp, Keep);
        b.Quad(m, {0, 0, 2, 2}, {1, 0, 0, 1});
        EXPECT_EQ(PixelAt(renderer().Draw(b.list), 0, 0), c.drawn ? kRed : kBlack)
            << "compare " << c.comp << " reference " << c.reference << " buffer " << c.buffer;
    }
}

TEST_F(RenderTest, OperationsFollowTheNumberingOnPassAndOnFail) {
    struct Case {
        int op;
        bool onFail;
        int buffer, reference, writeMask, result;
    } cases[] = {
        {Keep, false, 5, 9, 255, 5},     {Zero, false, 5, 9, 255, 0},      {Replace, false, 5, 9, 255, 9},
        {IncrSat, false, 255, 9, 255, 255}, {IncrSat, false, 5, 9, 255, 6}, {DecrSat, false, 0, 9, 255, 0},
        {Invert, false, 5, 9, 255, 250}, {IncrWrap, false, 255, 9, 255, 0}, {DecrWrap, false, 0, 9, 255, 255},
        {Replace, false, 0, 255, 1, 1},  // only the write mask's bits change
        {Replace, true, 5, 9, 255, 9},   {Zero, true, 5, 9, 255, 0},       {DecrWrap, true, 0, 9, 255, 255},
    };
    for (const Case& c : cases) {
        ListBuilder b(2, 2);
        WriteStencil(b, c.buffer, {0, 0, 2, 2});
        auto m = MakeMaterial();
        if (c.onFail) SetStencil(*m, c.reference, Never, Keep, c.op, c.writeMask);
        else SetStencil(*m, c.reference, Always, c.op, Keep, c.writeMask);
        m->SetFloat("_ColorMask", 0);
        b.Quad(m, {0, 0, 2, 2});
        Probe(b, c.result, {0, 1, 0, 1});
        EXPECT_EQ(PixelAt(renderer().Draw(b.list), 1, 1), kGreen)
            << "operation " << c.op << (c.onFail ? " on fail" : " on pass") << " from " << c.buffer;
    }
}

TEST_F(RenderTest, ReadMaskSelectsTheComparedBits) {
    // A nested mask's children compare against 3 with read mask 3; the inner mask graphic
    // itself reads only the outer bit (2 = the highest bit of 3 would be its own).
    ListBuilder b(2, 1);
    WriteStencil(b, 1, {0, 0, 1, 1}); // the outer mask's bit only
    WriteStencil(b, 3, {1, 0, 1, 1}); // outer and inner
    auto m = MakeMaterial();
    SetStencil(*m, 3, Equal, Keep, Keep, 0, 3);
    b.Quad(m, {0, 0, 2, 1}, {1, 0, 0, 1});
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(img, 1, 0), kRed);

    ListBuilder c(2, 1);
    WriteStencil(c, 1, {0, 0, 1, 1});
    WriteStencil(c, 2, {1, 0, 1, 1});
    auto outerBit = MakeMaterial();
    SetStencil(*outerBit, 1, Equal, Keep, Keep, 0, 1);
    c.Quad(outerBit, {0, 0, 2, 1}, {1, 0, 0, 1});
    img = renderer().Draw(c.list);
    EXPECT_EQ(PixelAt(img, 0, 0), kRed);
    EXPECT_EQ(PixelAt(img, 1, 0), kBlack);
}

// Every shader of the library must take its stencil test from the material: drawn over a
// picture whose left half holds 1, with "equal 1, increment on pass", it may change the
// stencil in the left half only. A shader that ignored "_StencilComp" would leave 1s in the
// right half; one that ignored "_StencilOp" would leave no 2s in the left.
TEST_F(RenderTest, EveryShaderHonoursTheStencilProperties) {
    for (const auto& name : ShaderLibrary::Names()) {
        ListBuilder b(8, 8);
        WriteStencil(b, 1, {0, 0, 4, 8});
        auto m = MakeMaterial(name);
        SetStencil(*m, 1, Equal, IncrWrap, Keep);
        b.Quad(m, {0, 0, 8, 8});
        Probe(b, 2, {1, 0, 0, 1}); // where the shader passed and incremented
        Probe(b, 1, {0, 1, 0, 1}); // where a 0 was incremented although the test failed
        Image img = renderer().Draw(b.list);
        size_t passedLeft = 0, touchedRight = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t p = PixelAt(img, x, y);
                if (x < 4) passedLeft += p == kRed;
                else touchedRight += p != kBlack;
            }
        EXPECT_GT(passedLeft, 0u) << name << " ignores _StencilOp or draws nothing";
        EXPECT_EQ(touchedRight, 0u) << name << " ignores _StencilComp";
    }
}

TEST_F(RenderTest, StencilClipsATargetImageToABaseImagesShape) {
    // As a stencil mask sets it up: the base image writes the reference where its shape is
    // (compare never, replace on fail), a mask piece clears a cell of it (always, zero), and
    // the target image draws where the stencil equals the reference.
    ListBuilder b(64, 64, {0.1f, 0.1f, 0.1f, 1});
    auto base = MakeMaterial("UI/stencil_mask_bottom");
    SetStencil(*base, 1, Never, Keep, Replace, 1);
    b.Quad(base, {4, 4, 56, 56}, Color::White(), DiscTexture(32));
    auto piece = MakeMaterial("UI/stencil_mask");
    SetStencil(*piece, 1, Always, Zero);
    b.Quad(piece, {32, 32, 16, 16});
    auto target = MakeMaterial();
    SetStencil(*target, 1, Equal, Keep);
    b.Quad(target, {0, 0, 64, 64}, Color::White(),
           StripeTexture(8, 1, 2, {1, 0.5f, 0, 1}, {0.2f, 0.4f, 1, 1}));
    Image img = renderer().Draw(b.list);
    EXPECT_TRUE(MatchesPicture(img, "platform/render/pictures/stencil_clip.png"));
    EXPECT_EQ(PixelAt(img, 1, 1), 0x1a1a1aff);   // outside the disc: background
    EXPECT_EQ(PixelAt(img, 40, 24), 0x1a1a1aff); // inside the cleared cell (rows from the top)
    EXPECT_NE(PixelAt(img, 20, 32), 0x1a1a1aff); // inside the disc
}

} // namespace
} // namespace velmor::test
