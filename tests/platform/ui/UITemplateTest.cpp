/*
 * Checks that JSON templates become live UI objects with the fields they name, and that mistakes
 * in a template are reported. The path runs from a BundleWriter through Bundle::Open and Load to
 * Instantiate, which hangs the built tree under the fixture's canvas. The UI component types have
 * to be registered first, since both the check and the build look up type names there. One test
 * takes its template from the documentation, which ties that example to the code.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "UITestSupport.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIComponentTypes.h"

using namespace velmor::platform;
using velmor::test::CanvasTest;

namespace {

// Encodes a real PNG because the bundle stores textures as encoded files. Every byte is 200, since
// the tests look at object identity and layout and not at pixels.
Bytes Png(int w, int h) {
    Image img;
    img.width = w, img.height = h;
    img.rgba.assign(static_cast<size_t>(w) * h * 4, 200);
    auto png = EncodePng(img);
    return Bytes(png.begin(), png.end());
}

// The asset names frame and sheet must match the entries the test adds to the bundle. The template
// mixes notations on purpose of coverage: an enum by name (Sliced) and by number (2), a colour as
// a hex string, and vectors as arrays. Bar lists its Image before its UIRectangle, so the graphic
// needs a rectangle before the template's own one is reached.
const char* kShop = R"({"root": {"name": "ShopPanel", "components": [
    {"type": "UIRectangle", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]}},
    {"type": "Image", "fields": {"sprite": {"$asset": {"name": "frame", "kind": "sprite"}}, "type": "Sliced",
                                 "color": "#ff000080"}}],
  "children": [
    {"name": "Title", "components": [
      {"type": "UIRectangle", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                         "sizeDelta": [0, 40], "anchoredPosition": [0, -5]}},
      {"type": "Text", "fields": {"text": "Shop", "fontSize": 24, "alignment": "MiddleCenter", "raycastTarget": false}}]},
    {"name": "Bar", "components": [
      {"type": "Image", "fields": {"type": 2, "fillMethod": "Horizontal", "fillAmount": 0.5,
                                   "material": {"shader": "UI/Progress", "floats": {"_Stencil": 1}}}},
      {"type": "UIRectangle", "fields": {"sizeDelta": [200, 20]}}]},
    {"name": "Photo", "components": [{"type": "RawImage", "fields": {"texture": {"$asset": {"name": "sheet", "kind": "texture"}},
                                                                     "uvRect": [0, 0, 0.5, 0.5]}}]},
    {"name": "Buy", "components": [{"type": "Button", "fields": {"interactable": false}}]}]}})";

} // namespace

TEST_F(CanvasTest, UITemplatesBuildTheirComponentsWithTheirFields) {
    auto registry = std::make_shared<BundleRegistry>();
    RegisterUIComponentTypes(registry->Components());
    BundleWriter w("ui/shop.bndl");
    w.Add("sheet", AssetKind::Texture, Png(32, 32));
    // The sprite refers to its texture by entry name, so sheet has to be in the same bundle.
    w.Add("frame", AssetKind::Sprite, std::string(R"({"texture": "sheet", "rect": [0, 0, 16, 16], "border": [4, 4, 4, 4]})"));
    w.Add("ShopPanel", AssetKind::Template, std::string(kShop));
    auto bundle = Bundle::Open(w.ToBytes(), "shop", registry);
    auto tpl = bundle->Load<ObjectTemplate>("ShopPanel");
    EXPECT_TRUE(registry->Components().CheckTemplate(tpl->Root()).empty());
    SceneObject* root = tpl->Instantiate(scene(), canvasObject);
    ASSERT_NE(root, nullptr);

    auto* rect = root->GetComponent<UIRectangle>();
    // The anchors stretch the panel over the 400 by 300 canvas, and a sizeDelta of -20 takes 20
    // off each dimension.
    EXPECT_EQ(rect->Size(), (Vec2{380, 280}));
    // The image needs a rectangle too, and must share the one listed before it rather than add a
    // second.
    EXPECT_EQ(root->GetComponents<UIRectangle>().size(), 1u);
    auto* img = root->GetComponent<UIImage>();
    ASSERT_NE(img, nullptr);
    // Loading the sprite again must give the very object the template was wired to, not an equal
    // copy.
    EXPECT_EQ(img->GetSprite(), bundle->Load<Sprite>("frame"));
    EXPECT_EQ(img->GetType(), UIImage::Type::Sliced);
    // The last two hex digits of the colour are the alpha: 80 is 128, about 0.502.
    EXPECT_NEAR(img->GetColor().a, 128 / 255.0f, 1e-6);

    auto* title = root->Find("Title")->GetComponent<Text>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), "Shop");
    EXPECT_EQ(title->FontSize(), 24);
    EXPECT_EQ(title->Alignment(), TextAnchor::MiddleCenter);
    EXPECT_FALSE(title->raycastTarget);
    // The panel leaves a margin of 10, so its top is at 290. The title hangs from there by its top
    // edge, 5 lower at 285, and its height of 40 puts the bottom at 245. Its width follows the
    // panel's 380.
    EXPECT_EQ(title->Rectangle()->WorldRect(), (Rect{10, 245, 380, 40}));

    auto* bar = root->Find("Bar")->GetComponent<UIImage>();
    EXPECT_EQ(bar->GetType(), UIImage::Type::Filled);
    EXPECT_EQ(bar->FillAmount(), 0.5f);
    EXPECT_EQ(bar->GetMaterial()->ShaderName(), "UI/Progress");
    EXPECT_EQ(bar->GetMaterial()->GetFloat("_Stencil"), 1);
    EXPECT_EQ(bar->Rectangle()->Size(), (Vec2{200, 20})) << "the rectangle a graphic needed is the one the template sets";

    auto* photo = root->Find("Photo")->GetComponent<RawImage>();
    EXPECT_EQ(photo->GetTexture(), bundle->Load<Texture>("sheet"));
    EXPECT_EQ(photo->UVRect(), (Rect{0, 0, 0.5f, 0.5f}));
    EXPECT_FALSE(root->Find("Buy")->GetComponent<Button>()->interactable);
}

TEST(UIComponentTypes, TemplatesNamingUnknownTypesOrFieldsAreReported) {
    // The check needs only the registered types, so no engine, bundle or scene is set up here.
    ComponentTypes types;
    RegisterUIComponentTypes(types);
    auto tpl = nlohmann::json::parse(R"({"root": {"name": "P", "components": [
        {"type": "Image", "fields": {"sprite": null, "colour": [1, 1, 1, 1]}}],
      "children": [{"name": "C", "components": [{"type": "Txet"}, {"type": "Text", "fields": {"text": "x"}}]}]}})");
    // The check goes on after the first problem and lists the parent before its child, with the
    // object's path in front. The null sprite and the valid Text component add no entries.
    EXPECT_EQ(types.CheckTemplate(tpl),
              (std::vector<std::string>{"P: component Image has no field colour", "P/C: unknown component type Txet"}));
}

// The example of docs/bundles.md passes the builder's check and builds.
TEST_F(CanvasTest, TheDocumentedShopPanelBuilds) {
    std::string doc = files::ReadText(VELMOR_SOURCE_DIR "/docs/bundles.md");
    size_t section = doc.find("## UI component types");
    ASSERT_NE(section, std::string::npos);
    size_t start = doc.find("```json\n", section);
    // The opening fence with its newline is 8 characters long. Searching from behind it keeps the
    // opening fence from being taken for the closing one.
    size_t end = doc.find("```", start + 8);
    ASSERT_NE(start, std::string::npos);
    std::string example = doc.substr(start + 8, end - start - 8);

    auto registry = std::make_shared<BundleRegistry>();
    RegisterUIComponentTypes(registry->Components());
    ASSERT_TRUE(registry->Components().CheckTemplate(nlohmann::json::parse(example)).empty());
    BundleWriter w("ui/shop.bndl");
    // The example is only the template, so the assets it draws on are made here. Renaming an asset
    // in the document means renaming the entry here too.
    w.Add("sheet", AssetKind::Texture, Png(32, 32));
    w.Add("frame", AssetKind::Sprite, std::string(R"({"texture": "sheet", "border": [8, 8, 8, 8]})"));
    w.Add("ShopPanel", AssetKind::Template, example);
    auto bundle = Bundle::Open(w.ToBytes(), "shop", registry);
    SceneObject* root = bundle->Load<ObjectTemplate>("ShopPanel")->Instantiate(scene(), canvasObject);
    ASSERT_NE(root, nullptr);
    // The object names and values below repeat the documented example, so an edit there has to be
    // carried over to these lines.
    EXPECT_EQ(root->Find("Buy/Label")->GetComponent<Text>()->GetText(), "Buy");
    EXPECT_EQ(root->Find("Buy")->GetComponent<UIImage>()->GetSprite(), bundle->Load<Sprite>("frame"));
    EXPECT_EQ(root->Find("Progress")->GetComponent<UIImage>()->FillAmount(), 0.4f);
}
