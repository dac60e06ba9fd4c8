// The renderer on hand-built draw lists: placement, readback order, batching, textures,
// unknown shaders, determinism.
#include "platform/render/ShaderLibrary.h"
#include "platform/render/RenderFixture.h"

namespace velmor::test {
namespace {

TEST_F(RenderTest, NoContextUntilTheFirstPicture) {
    // This has to come before any Draw in the test, since the first Draw is what starts the
    // renderer.
    EXPECT_FALSE(renderer().Started());
    ListBuilder b(8, 4);
    renderer().Draw(b.list);
    EXPECT_TRUE(renderer().Started());
    EXPECT_FALSE(renderer().DeviceName().empty());
}

TEST_F(RenderTest, QuadsLandOnTheirPixelsWithRowsTopToBottom) {
    ListBuilder b(8, 4);
    // List coordinates count up from the bottom while image rows count down from the top. In a
    // picture 4 high, y 0 therefore lands on row 3 and y 3 on row 0.
    b.Quad(MakeMaterial(), {0, 0, 2, 1}, {1, 0, 0, 1});  // bottom-left corner
    b.Quad(MakeMaterial(), {6, 3, 2, 1}, {0, 0, 1, 1});  // top-right corner
    Image img = renderer().Draw(b.list);
    ASSERT_EQ(img.width, 8);
    ASSERT_EQ(img.height, 4);
    EXPECT_EQ(PixelAt(img, 0, 3), kRed);
    EXPECT_EQ(PixelAt(img, 1, 3), kRed);
    // The black neighbours matter as much as the coloured pixels: they show that neither quad
    // spills over its edge.
    EXPECT_EQ(PixelAt(img, 2, 3), kBlack);
    EXPECT_EQ(PixelAt(img, 7, 0), kBlue);
    EXPECT_EQ(PixelAt(img, 6, 0), kBlue);
    EXPECT_EQ(PixelAt(img, 5, 0), kBlack);
    EXPECT_EQ(PixelAt(img, 7, 1), kBlack);
}

TEST_F(RenderTest, TextureCoordinatesStartAtTheBottomLeftPixel) {
    auto t = std::make_shared<Texture>(2, 2);
    t->SetFilter(TextureFilter::Point);
    t->SetPixel(0, 0, {1, 0, 0, 1}); // bottom-left
    t->SetPixel(1, 1, {0, 0, 1, 1}); // top-right
    t->SetPixel(1, 0, {0, 1, 0, 1});
    t->SetPixel(0, 1, {1, 1, 1, 1});
    t->Apply();
    ListBuilder b(2, 2);
    // The quad is as large as the texture, so each texel covers one pixel. With four different
    // colours, a flip along either axis would fail the checks.
    b.Quad(MakeMaterial(), {0, 0, 2, 2}, Color::White(), t);
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 0, 1), kRed);
    EXPECT_EQ(PixelAt(img, 1, 1), kGreen);
    EXPECT_EQ(PixelAt(img, 1, 0), kBlue);
    EXPECT_EQ(PixelAt(img, 0, 0), kWhite);
}

TEST_F(RenderTest, AlphaBlendsOverTheClearColour) {
    ListBuilder b(2, 1, {0, 0, 1, 1});
    b.Quad(MakeMaterial(), {0, 0, 1, 1}, {1, 0, 0, 0.5f});
    Image img = renderer().Draw(b.list);
    uint32_t p = PixelAt(img, 0, 0);
    // Half of 255 is 127.5, which may round either way, hence the tolerance of 1 on red and blue.
    EXPECT_NEAR(int(p >> 24), 128, 1);
    EXPECT_NEAR(int((p >> 8) & 0xff), 127, 1);
    // Alpha must stay full. Blending it with the colour factors would give 0.5 * 0.5 + 1 * 0.5 =
    // 0.75, about 191.
    EXPECT_EQ(p & 0xff, 0xffu);
    EXPECT_EQ(PixelAt(img, 1, 0), kBlue);
}

TEST_F(RenderTest, ConsecutiveCommandsWithOneMaterialAndTextureDrawInOneCall) {
    // Two materials with equal settings are still two objects, and commands are joined by object,
    // not by content.
    auto shared = MakeMaterial();
    auto other = MakeMaterial();
    auto tex = DiscTexture(4);
    ListBuilder b(16, 4);
    b.Quad(shared, {0, 0, 1, 1}).Quad(shared, {1, 0, 1, 1}).Quad(shared, {2, 0, 1, 1}); // one call
    b.Quad(shared, {3, 0, 1, 1}, Color::White(), tex);                                  // texture differs
    b.Quad(other, {4, 0, 1, 1}).Quad(other, {5, 0, 1, 1});                              // one call
    // Uses the first material again but is not joined to the first run, because only neighbours
    // merge and drawing order has to hold.
    b.Quad(shared, {6, 0, 1, 1});                                                       // material differs
    renderer().Draw(b.list);
    // The runs hold 3, 1, 2 and 1 commands: 7 commands in 4 calls.
    EXPECT_EQ(renderer().LastStats().commands, 7u);
    EXPECT_EQ(renderer().LastStats().drawCalls, 4u);
}

TEST_F(RenderTest, TexturesUploadWhenFirstDrawnAndAgainOnlyAfterApply) {
    auto t = std::make_shared<Texture>(1, 1);
    t->SetPixel(0, 0, {1, 0, 0, 1});
    t->Apply();
    ListBuilder b(1, 1);
    // The list shares ownership of the texture, so the same list can be drawn three times while
    // the texture changes underneath it.
    b.Quad(MakeMaterial(), {0, 0, 1, 1}, Color::White(), t);
    EXPECT_EQ(PixelAt(renderer().Draw(b.list), 0, 0), kRed);
    EXPECT_EQ(renderer().LastStats().uploads, 1u);

    t->SetPixel(0, 0, {0, 1, 0, 1}); // not applied yet: the uploaded pixels still draw
    EXPECT_EQ(PixelAt(renderer().Draw(b.list), 0, 0), kRed);
    // The statistics cover the latest Draw only; a running total would still read 1 here.
    EXPECT_EQ(renderer().LastStats().uploads, 0u);

    t->Apply();
    EXPECT_EQ(PixelAt(renderer().Draw(b.list), 0, 0), kGreen);
    EXPECT_EQ(renderer().LastStats().uploads, 1u);
}

TEST_F(RenderTest, RepeatWrapTilesTheTexture) {
    auto t = StripeTexture(2, 1, 1, {1, 0, 0, 1}, {0, 0, 1, 1});
    t->SetWrap(TextureWrap::Repeat);
    ListBuilder b(4, 1);
    // u runs from 0 to 2 over four pixels, so the pixel centres sample 0.25, 0.75, 1.25 and 1.75.
    // Repeating maps the last two back to 0.25 and 0.75, which gives red, blue, red, blue.
    b.Quad(MakeMaterial(), {0, 0, 4, 1}, Color::White(), t, {0, 0, 2, 1});
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 0, 0), kRed);
    EXPECT_EQ(PixelAt(img, 1, 0), kBlue);
    EXPECT_EQ(PixelAt(img, 2, 0), kRed);
    EXPECT_EQ(PixelAt(img, 3, 0), kBlue);

    // A new wrap mode counts from the next Draw without an Apply. Now 1.25 and 1.75 are held at
    // the right edge, so pixels 2 and 3 are both blue.
    t->SetWrap(TextureWrap::Clamp);
    img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 3, 0), kBlue); // the last column stretches
    EXPECT_EQ(PixelAt(img, 2, 0), kBlue);
}

TEST_F(RenderTest, UnknownShaderIsReportedOnceAndDrawsAsTheDefault) {
    ListBuilder want(4, 4);
    want.Quad(MakeMaterial(), {1, 1, 2, 2}, {0, 1, 0, 1});
    ListBuilder unknown(4, 4);
    unknown.Quad(MakeMaterial("UI/NoSuchShader"), {1, 1, 2, 2}, {0, 1, 0, 1});
    size_t reports = 0;
    // The listener has to be in place before the first draw, which is when the report is made. It
    // counts only messages that name the shader, so other log output cannot disturb the result.
    engine->Log().AddListener([&](const std::string& message, const std::string&, LogType) {
        if (message.find("UI/NoSuchShader") != std::string::npos) ++reports;
    });
    Image a = renderer().Draw(unknown.list);
    // Drawn a second time only to show that the report is not repeated.
    renderer().Draw(unknown.list);
    EXPECT_EQ(a.rgba, renderer().Draw(want.list).rgba);
    EXPECT_EQ(reports, 1u);
}

TEST_F(RenderTest, EveryLibraryShaderCompiles) {
    // Names come from the library itself, so a shader added there is covered without a change
    // here. The name is added to the failure text to tell which one threw.
    for (const auto& name : ShaderLibrary::Names()) {
        ListBuilder b(2, 2);
        b.Quad(MakeMaterial(name), {0, 0, 2, 2});
        EXPECT_NO_THROW(renderer().Draw(b.list)) << name;
    }
}

TEST_F(RenderTest, PictureSizesOutsideTheDeviceLimitAreAClearError) {
    ListBuilder zero(0, 4);
    EXPECT_THROW(renderer().Draw(zero.list), RenderError);
    ListBuilder huge(100000, 4);
    // Caught by hand because EXPECT_THROW checks only the type, and the message must also give the
    // size that was asked for.
    try {
        renderer().Draw(huge.list);
        FAIL() << "drew a picture wider than any device";
    } catch (const RenderError& e) {
        EXPECT_NE(std::string(e.what()).find("100000 x 4"), std::string::npos) << e.what();
    }
    ListBuilder fine(3, 3); // the renderer keeps working
    EXPECT_EQ(renderer().Draw(fine.list).width, 3);
}

TEST_F(RenderTest, CommandsReachingPastTheVerticesDrawWhatExists) {
    ListBuilder b(2, 1);
    b.Quad(MakeMaterial(), {0, 0, 1, 1}, {1, 0, 0, 1});
    // The list holds 6 vertices but the command claims 600. The draw has to stop at the end of the
    // list and still paint the quad.
    b.list.commands[0].vertexCount = 600;
    EXPECT_EQ(PixelAt(renderer().Draw(b.list), 0, 0), kRed);
}

TEST_F(RenderTest, TheSamePictureTwiceGivesTheSameBytes) {
    ListBuilder b(64, 32);
    // Fractional edges, partial alpha and a stretched texture all depend on rounding, so the bytes
    // are compared without any tolerance.
    b.Quad(MakeMaterial(), {3.3f, 2.7f, 40.1f, 20.9f}, {0.2f, 0.6f, 0.9f, 0.7f}, DiscTexture(16));
    Image first = renderer().Draw(b.list);
    EXPECT_EQ(first.rgba, renderer().Draw(b.list).rgba);
}

} // namespace
} // namespace velmor::test
