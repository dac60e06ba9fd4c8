// Blend and gradient effects on UI meshes: each blend mode, the gradients over the whole mesh
// and per character, the alpha byte, rebuilds on setting changes, and a picture of gradient text.
#include <gtest/gtest.h>

#include "host/ui/BlendColor.h"
#include "host/ui/Gradient.h"
#include "platform/render/GlesRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/Text.h"
#include "platform/ui/UITestSupport.h"
#include "support/PictureCompare.h"

namespace velmor {
namespace {

using namespace platform;

void ExpectColor(Color actual, Color expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5) << what;
}

class EffectsTest : public test::CanvasTest {
protected:
    // The tests below tell left from right and bottom from top by the sign of a vertex's position,
    // which relies on the rectangle's default centred pivot. The counter keeps the names apart
    // when a test makes several squares.
    UIImage* Square(Color color) {
        UIRectangle* r = NewRect("Square" + std::to_string(++m_Count));
        r->SetSizeDelta({100, 100});
        auto* i = r->Owner().AddComponent<UIImage>();
        i->SetColor(color);
        return i;
    }
    int m_Count = 0;
};

TEST_F(EffectsTest, BlendModesPerChannelClampedKeepingAlpha) {
    // Worked on 0.6, 0.5, 0.2 with 0.5, 0.5, 0.4: multiplying gives 0.3, 0.25, 0.08; adding gives
    // 1.1, cut to 1, then 1 and 0.6; subtracting gives 0.1, 0 and -0.2, cut to 0. Mode 7 leaves
    // the colour as it was, and alpha stays the image's 0.5, not the 0.1 of the blend.
    struct Case {
        BlendColor::BlendMode mode;
        Color expected;
    } cases[] = {{BlendColor::BlendMode::Multiply, {0.3f, 0.25f, 0.08f, 0.5f}},
                 {BlendColor::BlendMode::Additive, {1, 1, 0.6f, 0.5f}},
                 {BlendColor::BlendMode::Subtractive, {0.1f, 0, 0, 0.5f}},
                 {BlendColor::BlendMode::Override, {0.5f, 0.5f, 0.4f, 0.5f}},
                 {static_cast<BlendColor::BlendMode>(7), {0.6f, 0.5f, 0.2f, 0.5f}}};
    for (const auto& c : cases) {
        UIImage* image = Square({0.6f, 0.5f, 0.2f, 0.5f});
        auto* blend = image->Owner().AddComponent<BlendColor>();
        blend->SetColor({0.5f, 0.5f, 0.4f, 0.1f});
        blend->SetBlendMode(c.mode);
        const VertexList& mesh = image->Mesh();
        // Two triangles; without this check an empty mesh would pass the loop below.
        ASSERT_EQ(mesh.size(), 6u);
        for (const auto& v : mesh) ExpectColor(v.color, c.expected, "mode " + std::to_string(int(c.mode)));
    }
}

TEST_F(EffectsTest, ASettingThatChangesRebuildsTheMeshAndOneThatDoesNotLeavesIt) {
    UIImage* image = Square(Color::White());
    auto* gradient = image->Owner().AddComponent<GradientColor>();
    // The mesh is rebuilt on demand, so Mesh() has to be called before a revision is read; without
    // that call a pending rebuild would not be counted.
    image->Mesh();
    uint64_t built = image->MeshRevision();
    gradient->SetColorTop(Color::White()); // unchanged
    image->Mesh();
    EXPECT_EQ(image->MeshRevision(), built);
    gradient->SetColorTop({1, 0, 0, 1});
    image->Mesh();
    EXPECT_GT(image->MeshRevision(), built);
    gradient->SetEnabled(false);
    for (const auto& v : image->Mesh()) ExpectColor(v.color, Color::White(), "disabled");
}

TEST_F(EffectsTest, GradientColorSpansTheMeshWithOffsetsClamped) {
    // The vertical place runs from 0 at the bottom to 1 at the top, gets the offset added and is
    // clamped to 0..1. With 0.5 the bottom gives 0.5, half blue and half red, and the top 1.5, cut
    // to 1; with -2 both ends fall to 0.
    struct Case {
        float offsetVertical;
        Color bottom, top;
    } cases[] = {{0, {0, 0, 1, 1}, {1, 0, 0, 1}},       // blue at the bottom, red at the top
                 {0.5f, {0.5f, 0, 0.5f, 1}, {1, 0, 0, 1}}, // shifted up: the bottom half way, the top clamped
                 {-2, {0, 0, 1, 1}, {0, 0, 1, 1}}};        // all below the start
    for (const auto& c : cases) {
        UIImage* image = Square(Color::White());
        auto* g = image->Owner().AddComponent<GradientColor>();
        g->SetColorBottom({0, 0, 1, 1});
        g->SetColorTop({1, 0, 0, 1});
        g->SetGradientOffsetVertical(c.offsetVertical);
        for (const auto& v : image->Mesh())
            ExpectColor(v.color, v.position.y > 0 ? c.top : c.bottom, "offset " + std::to_string(c.offsetVertical));
    }
}

TEST_F(EffectsTest, GradientAlphaIsStoredAsAByte) {
    UIImage* image = Square({1, 1, 1, 0.8f});
    auto* g = image->Owner().AddComponent<GradientAlpha>();
    g->SetAlphaLeft(0.5f);
    g->SetAlphaTop(2); // clamped after the product
    for (const auto& v : image->Mesh()) {
        float top = v.position.y > 0 ? 2.0f : 1.0f, left = v.position.x > 0 ? 1.0f : 0.5f;
        // Alpha is the product cut to 1 and then truncated to a byte, not rounded. At the top
        // right 0.8 * 2 = 1.6 becomes 1; at the bottom left 0.8 * 0.5 = 0.4 becomes 102 / 255.
        float expected = std::trunc(std::min(1.0f, 0.8f * top * left) * 255) / 255;
        EXPECT_FLOAT_EQ(v.color.a, expected);
        EXPECT_EQ(v.color.r, 1);
    }
}

TEST_F(EffectsTest, SplitTextGradientGivesEachCharacterTheFullGradient) {
    for (bool split : {false, true}) {
        UIRectangle* r = NewRect(split ? "Split" : "Whole");
        r->SetSizeDelta({200, 40});
        auto* text = r->Owner().AddComponent<Text>();
        text->SetFontSize(24);
        text->SetText("HH");
        auto* g = r->Owner().AddComponent<GradientColor>();
        // The right side keeps its default white, so brightness grows from left to right. With the
        // gradient over the whole text the first H ends near the middle, well below white; split,
        // it ends at white.
        g->SetColorLeft({0, 0, 0, 1});
        g->SetSplitTextGradient(split);
        const VertexList& mesh = text->Mesh();
        ASSERT_GE(mesh.size(), 12u);
        // The first character's rightmost vertex: white per character, grey over the text.
        float maxX = mesh[0].position.x;
        Color right{};
        // The first six vertices are the first character. With >= vertex 0 sets `right` as well;
        // with > it would stay unset if that vertex were the rightmost.
        for (size_t i = 0; i < 6; ++i)
            if (mesh[i].position.x >= maxX) maxX = mesh[i].position.x, right = mesh[i].color;
        if (split)
            EXPECT_NEAR(right.r, 1, 1e-5);
        else
            EXPECT_LT(right.r, 0.8f);
    }
}

TEST_F(EffectsTest, PictureOfGradientText) {
    test::UseSoftwareRendering();
    canvasObject->AddComponent<UIRectangle>();
    UIRectangle* back = NewRect("Back");
    back->SetAnchorMin({0, 0});
    back->SetAnchorMax({1, 1});
    back->SetSizeDelta({0, 0});
    back->Owner().AddComponent<UIImage>()->SetColor({0.1f, 0.1f, 0.15f, 1});
    auto line = [&](const std::string& name, float y, bool split) {
        UIRectangle* r = NewRect(name);
        r->SetSizeDelta({380, 60});
        r->SetAnchoredPosition({0, y});
        auto* text = r->Owner().AddComponent<Text>();
        text->SetFontSize(44);
        text->SetAlignment(TextAnchor::MiddleCenter);
        text->SetText("GOLD 120");
        auto* g = r->Owner().AddComponent<GradientColor>();
        g->SetColorTop({1, 0.95f, 0.3f, 1});
        g->SetColorBottom({1, 0.4f, 0, 1});
        g->SetColorRight({0.6f, 0.8f, 1, 1});
        g->SetSplitTextGradient(split);
        // The whole line also fades in from alpha 0.3 at the left, so the picture shows both
        // effects on one mesh; the split line uses 1, which leaves alpha alone.
        r->Owner().AddComponent<GradientAlpha>()->SetAlphaLeft(split ? 1 : 0.3f);
    };
    line("Whole", 60, false);
    line("Split", -60, true);
    DrawList list = BuildSceneDrawList(*engine);
    list.clearColor = {0, 0, 0, 1};
    EXPECT_TRUE(test::MatchesPicture(engine->Service<GlesRenderer>().Draw(list), "host/ui/pictures/gradient_text.png",
                                     {2, 40}));
}

} // namespace
} // namespace velmor
