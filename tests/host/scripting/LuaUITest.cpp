// The UI layer's script face: rectangles, canvases, images, raw images, text and the dump.
#include <gtest/gtest.h>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "support/AppFixture.h"

using namespace velmor;
using namespace velmor::platform;

namespace {

// Builds a small canvas with a label, an icon and a raw image, then hands a sprite and its texture
// to Lua as `star` and `sheet`. The tests drive these from scripts and compare the results as
// text.
class LuaUITest : public test::AppTest {
protected:
    LuaManager* luaMgr = nullptr;
    SceneObject* label = nullptr;
    SceneObject* icon = nullptr;
    std::shared_ptr<Sprite> star;

    void SetUp() override {
        EngineOptions o = test::TestEngineOptions(dir);
        o.profile.device.screenWidth = 400;
        o.profile.device.screenHeight = 300;
        // The safe area leaves 10 units free at both ends of the height: it begins at 10 and ends
        // at 10 + 280 = 290 of 300.
        o.profile.device.safeArea = {0, 10, 400, 280};
        dir.Write("install/Velmor/Lua/Main.lua", "Main = { Start = function() end }");
        MakeApp(RuntimePlatform::LinuxPlayer, &o);
        luaMgr = StartManager<LuaManager>(ManagerName::Lua);
        luaMgr->InitStart(nullptr);
        SceneObject* canvas = scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>()->sortingOrder = 2;
        label = scene().CreateObject("Label", canvas);
        label->AddComponent<Text>()->SetText("Coins");
        icon = scene().CreateObject("Icon", canvas);
        icon->AddComponent<UIImage>();
        scene().CreateObject("Photo", canvas)->AddComponent<RawImage>();
        Image pixels;
        pixels.width = 8, pixels.height = 4;
        // Four bytes per pixel, all 255: an opaque white picture of 8 by 4.
        pixels.rgba.assign(8 * 4 * 4, 255);
        auto tex = std::make_shared<Texture>(pixels);
        tex->SetName("sheet");
        // The sprite covers only a 4 by 4 part of the 8 by 4 texture, so a test can tell the
        // sprite's size from the sheet's.
        star = std::make_shared<Sprite>(tex, Rect{0, 0, 4, 4}, Sprite::Border{1, 1, 1, 1}, Vec2{0.5f, 0.5f}, 100.0f);
        star->SetName("star");
        luaMgr->GetLuaState()->SetGlobal("star", lua::LuaValue::Object(star));
        luaMgr->GetLuaState()->SetGlobal("sheet", lua::LuaValue::Object(tex));
    }
    std::string Eval(const std::string& code) { return luaMgr->GetLuaState()->DoString(code)[0].ToDisplayString(); }
};

} // namespace

TEST_F(LuaUITest, ScriptsReachRectanglesAndGraphicsThroughGetComponent) {
    // With anchors and pivot at 0,0 the rectangle's corner lies at its anchored position, 10,20 in
    // the world. The local position counts from the canvas centre: 10 - 200 = -190 and 20 - 150 =
    // -130. Axis 0 is the width, so it changes from 120 to 150 while the height stays 40.
    EXPECT_EQ(Eval(R"(
        local label = Engine.Find("Label")
        local text = label:GetComponent("Text")
        text.text = "Gold: 12"
        text.fontSize = 30
        text:SetColor(1, 0, 0)
        local r = label:GetComponent("UIRectangle")
        r:SetAnchorMin(0, 0) r:SetAnchorMax(0, 0) r:SetPivot(0, 0)
        r:SetSizeDelta(120, 40)
        r:SetAnchoredPosition(10, 20)
        local x, y = label:GetLocalPosition()
        r:SetSizeWithCurrentAnchors(0, 150)
        local wx, wy, ww, wh = r:GetWorldRect()
        local red, green, blue, alpha = text:GetColor()
        return table.concat({text.text, text.fontSize, x, y, wx, wy, ww, wh, red, alpha, r.width}, " ")
    )"), "Gold: 12 30 -190 -130 10 20 150 40 1 1 150");
    Text* t = label->GetComponent<Text>();
    EXPECT_EQ(t->GetText(), "Gold: 12");
    EXPECT_EQ(t->FontSize(), 30);

    // SetNativeSize takes the sprite's 4 by 4, not the texture's size, while the raw image reports
    // the sheet's width of 8. select(3, ...) stands last in the list, so it adds both the UV width
    // 0.5 and the height 1.
    EXPECT_EQ(Eval(R"(
        local img = Engine.Find("Icon"):GetComponent("Image")
        img.sprite = star
        img.fillAmount = 0.25
        img.type = 2
        img.raycastTarget = false
        img:SetNativeSize()
        local raw = Engine.Find("Photo"):GetComponent("RawImage")
        raw.texture = sheet
        raw:SetUVRect(0, 0, 0.5, 1)
        local w, h = Engine.Find("Icon"):GetComponent("UIRectangle"):GetSize()
        return table.concat({img.sprite.name, img.sprite.texture.name, img.fillAmount, img.type, tostring(img.raycastTarget),
                             w, h, raw.texture.width, select(3, raw:GetUVRect())}, " ")
    )"), "star sheet 0.25 2 false 4 4 8 0.5 1");
    // Compares the pointers: the script's assignment must hand over the very same sprite, not a
    // copy.
    EXPECT_EQ(icon->GetComponent<UIImage>()->GetSprite(), star);

    EXPECT_EQ(Eval(R"(
        local c = Engine.Find("Canvas"):GetComponent("Canvas")
        local x, y, w, h = c:GetPixelRect()
        local sx, sy, sw, sh = Engine.GetSafeArea()
        return table.concat({c.sortingOrder, c.scaleFactor, w, h, sy, sh}, " ")
    )"), "2 1 400 300 10 280");
    // Asking for a component the object does not have gives nil rather than an error.
    EXPECT_EQ(Eval("return tostring(Engine.Find('Label'):GetComponent('Image'))"), "nil");
}

TEST_F(LuaUITest, DumpUIGivesTheTreeAsText) {
    std::string dump = Eval("return Engine.DumpUI()");
    // The default rectangle is 100 by 100 and centred on the 400 by 300 screen, so its corner is
    // at 200 - 50 = 150 and 150 - 50 = 100. The line break in the pattern makes sure that nothing
    // follows on the line.
    EXPECT_NE(dump.find("Canvas/Label active=true rect=150,100,100,100 Text text=\"Coins\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Canvas/Icon active=true rect=150,100,100,100 Image\n"), std::string::npos) << dump;
}
