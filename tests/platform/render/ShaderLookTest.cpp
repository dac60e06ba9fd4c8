// The looks of the shaders panels name, one row of the gallery picture each, plus exact
// checks of the rule each one follows.
#include "platform/render/RenderFixture.h"

namespace velmor::test {
namespace {

// A texture whose left half is transparent and right half opaque white.
std::shared_ptr<Texture> HalfTexture(int w, int h) {
    // New textures start fully transparent, so only the right half needs writing: columns 2 and 3
    // when w is 4.
    auto t = std::make_shared<Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) t->SetPixel(x, y, Color::White());
    t->SetFilter(TextureFilter::Point);
    t->Apply();
    return t;
}

TEST_F(RenderTest, TexMaskMultipliesAlphaByTheMaskTexture) {
    auto m = MakeMaterial("UI/ui_tex_mask");
    // The mask is as wide as the picture, one texel per pixel. Where its alpha is 0 the red quad
    // adds nothing and the black clear colour remains.
    m->SetTexture("_MaskTex", HalfTexture(4, 1));
    ListBuilder b(4, 1);
    b.Quad(m, {0, 0, 4, 1}, {1, 0, 0, 1});
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(img, 1, 0), kBlack);
    EXPECT_EQ(PixelAt(img, 2, 0), kRed);
    EXPECT_EQ(PixelAt(img, 3, 0), kRed);
}

TEST_F(RenderTest, RubTextureCutsTheImageOnlyInsideTheMaskArea) {
    auto rub = std::make_shared<Texture>(4, 1, true);
    rub->Fill(Color::White());
    // Columns 0 and 2 are cleared alike, so any difference between them in the picture comes from
    // the mask area alone.
    rub->SetPixel(0, 0, Color::Clear()); // outside the area: ignored
    rub->SetPixel(2, 0, Color::Clear()); // inside: cut
    rub->SetFilter(TextureFilter::Point);
    rub->Apply();
    auto m = MakeMaterial("UI/rubber");
    m->SetTexture("_RubberTex", rub);
    // The area begins at u 0.5. Pixel centres 0.125 and 0.375 lie outside it, 0.625 and 0.875
    // inside. Pixel 2 is cut; pixel 3 is inside too but stays blue because its texel is white.
    m->SetVector("_MaskArea", {0.5f, 0, 1, 1});
    m->SetFloat("_Distance", 0.0001f);
    ListBuilder b(4, 1);
    b.Quad(m, {0, 0, 4, 1}, {0, 0, 1, 1});
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(img, 1, 0), kBlue);
    EXPECT_EQ(PixelAt(img, 2, 0), kBlack);
    EXPECT_EQ(PixelAt(img, 3, 0), kBlue);
}

TEST_F(RenderTest, ScissorRectDrawsUpToTextureCoordinateRange) {
    auto m = MakeMaterial("UI/scissor_rect");
    // A quarter of 8 pixels is 2. Pixel 1 has its centre at u 0.1875 and is drawn; pixel 2, at
    // 0.3125, is not.
    m->SetFloat("_Range", 0.25f);
    ListBuilder b(8, 1);
    b.Quad(m, {0, 0, 8, 1}, {0, 1, 0, 1});
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 1, 0), kGreen);
    EXPECT_EQ(PixelAt(img, 2, 0), kBlack);
    EXPECT_EQ(PixelAt(img, 7, 0), kBlack);

    // The command refers to this same material, so the new value reaches the next Draw without
    // rebuilding the list.
    m->SetFloat("_Range", 1);
    EXPECT_EQ(PixelAt(renderer().Draw(b.list), 7, 0), kGreen);
}

TEST_F(RenderTest, OutlineDrawsABorderOfTheGraphicsColour) {
    auto raw = MakeMaterial("UI/ui_outline");
    ListBuilder b(16, 16);
    // With no texture given the picture counts as white, which separates it from the red of the
    // vertices: red may appear in the border only.
    b.Quad(raw, {0, 0, 16, 16}, {1, 0, 0, 1}); // white picture, red graphic
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 0, 8), kRed);   // border
    EXPECT_EQ(PixelAt(img, 8, 15), kRed);
    EXPECT_EQ(PixelAt(img, 8, 8), kWhite); // the picture keeps its colours

    auto bottom = MakeMaterial("UI/ui_outline_bottom");
    ListBuilder c(16, 16);
    c.Quad(bottom, {0, 0, 16, 16}, {1, 0, 0, 1});
    img = renderer().Draw(c.list);
    EXPECT_EQ(PixelAt(img, 0, 8), kRed);
    // Black is the clear colour showing through, so this shader leaves the middle unpainted where
    // the other one draws the picture.
    EXPECT_EQ(PixelAt(img, 8, 8), kBlack); // border only
}

TEST_F(RenderTest, ShaderGallery) {
    // Rows from the bottom: default, texture mask, rubber, scissor, outline, outline bottom,
    // additive particles over a grey bar.
    const int w = 96, row = 24;
    // Seven rows of 24 make the picture 168 high. Moving or adding a row changes the whole image,
    // and the stored picture has to change with it.
    ListBuilder b(w, row * 7, {0.15f, 0.15f, 0.2f, 1});
    auto disc = DiscTexture(24);
    auto stripes = StripeTexture(12, 1, 2, {1, 0.8f, 0.2f, 1}, {0.3f, 0.5f, 1, 1});
    // Starts each row 2 pixels up, so a quad 20 high keeps 2 pixels free above and below. Row 6
    // starts at 146.
    auto y = [&](int i) { return float(i * row + 2); };

    b.Quad(MakeMaterial(), {4, y(0), 88, 20}, {0.9f, 0.3f, 0.3f, 1}, stripes);

    auto mask = MakeMaterial("UI/ui_tex_mask");
    mask->SetTexture("_MaskTex", disc);
    b.Quad(mask, {4, y(1), 88, 20}, Color::White(), stripes);

    auto rub = std::make_shared<Texture>(12, 1);
    rub->Fill(Color::White());
    // Clears texels 6 to 9 of 12, u 0.5 to about 0.83. That is within the area starting at 0.25,
    // so the gap falls roughly between x 48 and 77.
    for (int x = 6; x < 10; ++x) rub->SetPixel(x, 0, Color::Clear());
    rub->Apply();
    auto rubber = MakeMaterial("UI/rubber");
    rubber->SetTexture("_RubberTex", rub);
    rubber->SetVector("_MaskArea", {0.25f, 0, 1, 1});
    b.Quad(rubber, {4, y(2), 88, 20}, Color::White(), stripes);

    auto scissor = MakeMaterial("UI/scissor_rect");
    // 0.6 of the 88 pixel width is 52.8, so the stripes end near x 57.
    scissor->SetFloat("_Range", 0.6f);
    b.Quad(scissor, {4, y(3), 88, 20}, Color::White(), stripes);

    b.Quad(MakeMaterial("UI/ui_outline"), {36, y(4), 20, 20}, {0.2f, 1, 0.4f, 1}, disc);
    b.Quad(MakeMaterial("UI/ui_outline_bottom"), {36, y(5), 20, 20}, {1, 0.2f, 0.8f, 1}, disc);

    // The bar goes in before the particles so that they have something to add their light to. It
    // is 8 high with 6 pixels on either side, centred in its row.
    b.Quad(MakeMaterial(), {4, y(6) + 6, 88, 8}, {0.5f, 0.5f, 0.5f, 1});
    auto additive = MakeMaterial("Particles/Additive");
    // Discs start at x 8, 24, 40, 56 and 72 and are 20 wide, so neighbouring quads overlap by 4
    // pixels. Red rises from 0 to 0.8 while blue falls from 1 to 0.2.
    for (int i = 0; i < 5; ++i)
        b.Quad(additive, {8.0f + i * 16, y(6), 20, 20}, {0.2f * i, 0.4f, 1.0f - 0.2f * i, 0.8f}, disc);

    EXPECT_TRUE(MatchesPicture(renderer().Draw(b.list), "platform/render/pictures/shader_gallery.png"));
}

} // namespace
} // namespace velmor::test
