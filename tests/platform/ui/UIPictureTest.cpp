// Pictures of UI graphics drawn by the renderer: sliced and filled images, text with
// wrapping and rich text, on a canvas at two screen sizes.
#include <gtest/gtest.h>

#include "platform/render/GlesRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"
#include "support/PictureCompare.h"

using namespace velmor::platform;

namespace {

// 12 x 12 pixels: a 3-pixel frame, red in its lower half and blue in its upper half (pixel
// rows count from the bottom), around a white middle, so a picture shows both the slicing
// and which way up the texture is drawn.
std::shared_ptr<Sprite> FrameSprite() {
    auto t = std::make_shared<Texture>(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            bool frame = x < 3 || x >= 9 || y < 3 || y >= 9;
            t->SetPixel(x, y, !frame ? Color::White() : y < 6 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
        }
    t->SetFilter(TextureFilter::Point);
    t->Apply();
    return std::make_shared<Sprite>(t, Rect{0, 0, 12, 12}, Sprite::Border{3, 3, 3, 3}, Vec2{0.5f, 0.5f}, 100.0f);
}

class UIPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velmor::test::UseSoftwareRendering(); }
    velmor::test::TempDir dir;

    // The same panel on a screen of the given size, scaled against 240 x 160.
    Image Panel(int width, int height) {
        EngineOptions o = velmor::test::TestEngineOptions(dir);
        o.profile.device.screenWidth = width;
        o.profile.device.screenHeight = height;
        Engine engine(o);
        SceneObject* root = engine.GetScene().CreateObject("Canvas");
        Canvas* canvas = root->AddComponent<Canvas>();
        canvas->scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
        canvas->referenceResolution = {240, 160};
        auto place = [&](const std::string& name, Rect r) {
            SceneObject* placed = engine.GetScene().CreateObject(name, root);
            auto* rect = placed->AddComponent<UIRectangle>();
            rect->SetAnchorMin({0, 0});
            rect->SetAnchorMax({0, 0});
            rect->SetPivot({0, 0});
            rect->SetSizeDelta({r.width, r.height});
            rect->SetAnchoredPosition({r.x, r.y});
            return placed;
        };
        UIImage* back = place("Back", {0, 0, 240, 160})->AddComponent<UIImage>();
        back->SetColor({0.15f, 0.15f, 0.2f, 1});
        UIImage* sliced = place("Sliced", {10, 90, 100, 60})->AddComponent<UIImage>();
        sliced->SetSprite(FrameSprite());
        sliced->SetType(UIImage::Type::Sliced);
        UIImage* radial = place("Radial", {130, 90, 60, 60})->AddComponent<UIImage>();
        radial->SetType(UIImage::Type::Filled);
        radial->SetFillMethod(UIImage::FillMethod::Radial360);
        radial->SetFillAmount(0.6f);
        radial->SetColor({1, 0.8f, 0, 1});
        UIImage* bar = place("Bar", {130, 70, 100, 10})->AddComponent<UIImage>();
        bar->SetType(UIImage::Type::Filled);
        bar->SetFillMethod(UIImage::FillMethod::Horizontal);
        bar->SetFillAmount(0.3f);
        bar->SetColor({0, 0.8f, 0.3f, 1});
        Text* text = place("Label", {10, 10, 110, 70})->AddComponent<Text>();
        text->SetFontSize(16);
        text->SetText("Gold <color=#ff4040>120</color> and <size=24>big</size> words wrap");
        DrawList list = BuildSceneDrawList(engine);
        list.clearColor = {0, 0, 0, 1};
        return engine.Service<GlesRenderer>().Draw(list);
    }
};

} // namespace

TEST_F(UIPictureTest, SlicedFilledAndRichTextAtTwoScreenSizes) {
    EXPECT_TRUE(velmor::test::MatchesPicture(Panel(240, 160), "platform/ui/pictures/panel_240x160.png", {2, 20}));
    EXPECT_TRUE(velmor::test::MatchesPicture(Panel(480, 320), "platform/ui/pictures/panel_480x320.png", {2, 40}));
}
