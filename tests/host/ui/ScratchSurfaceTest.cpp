// Scratch-off surfaces: the rub texture, stamps with truncation and edge clamping, one upload
// per stamp, the grid of rub, and a button bound to rub by a template.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/ui/ScratchSurface.h"
#include "host/ui/WidgetTypes.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIComponentTypes.h"
#include "host/ui/WidgetFixture.h"

namespace velmor {
namespace {

using namespace velmor::platform;

// The rect spans the whole texture, so a pixel's coordinates in the sprite equal its coordinates
// in the brush texture.
std::shared_ptr<Sprite> SpriteOver(std::shared_ptr<Texture> t) {
    return std::make_shared<Sprite>(t, platform::Rect{0, 0, float(t->Width()), float(t->Height())}, Sprite::Border{},
                                    Vec2{0.5f, 0.5f}, 100.0f);
}

// A brush of w x h pixels with alpha `alpha` only at the listed pixels.
std::shared_ptr<Texture> Brush(int w, int h, std::vector<std::pair<int, int>> opaque, float alpha = 1) {
    // Only the listed pixels are written. The exact cleared counts in the tests rely on a new
    // texture starting with alpha 0 everywhere else.
    auto t = std::make_shared<Texture>(w, h);
    for (auto [x, y] : opaque) t->SetPixel(x, y, {1, 1, 1, alpha});
    return t;
}

class ScratchTest : public test::WidgetTest {
protected:
    // An image of a 512 x 512 picture with a MaskRender set up as a template would.
    MaskRender* Surface(const std::function<void(MaskRender&)>& set = {}, const std::string& shader = "") {
        // Built inactive so that the sprite, the material and the fields assigned by set are all
        // in place before SetActive(true) lets MaskRender build its rub texture and material from
        // them.
        SceneObject* o = Node("Card", nullptr, {200, 200});
        o->SetActive(false);
        auto* image = o->AddComponent<UIImage>();
        image->SetSprite(SpriteOver(std::make_shared<Texture>(512, 512)));
        if (!shader.empty()) image->SetMaterial(std::make_shared<Material>(shader));
        auto* m = o->AddComponent<MaskRender>();
        if (set) set(*m);
        o->SetActive(true);
        return m;
    }
    static bool Cleared(const MaskRender& m, int x, int y) { return m.RubberTexture()->GetPixel(x, y).a == 0; }
    // Counts distinct pixels, so two stamps on the same pixel add one. Used next to Cleared, it
    // shows that nothing beyond the expected pixels was touched.
    static int ClearedCount(const MaskRender& m) {
        int n = 0;
        const auto& px = m.RubberTexture()->Pixels().rgba;
        // Four values per pixel, with alpha last: the walk starts at index 3 and steps by 4.
        for (size_t i = 3; i < px.size(); i += 4) n += px[i] == 0;
        return n;
    }
};

TEST_F(ScratchTest, TheRubTextureStartsOpaqueWhiteAtTheImageSize) {
    MaskRender* m = Surface([](MaskRender& r) {
        r.sx = 56;
        r.sy = 100;
        r.swidth = 400;
        r.sheight = 256;
    });
    const auto& rub = m->RubberTexture();
    ASSERT_TRUE(rub);
    EXPECT_EQ(rub->Width(), 512);
    EXPECT_TRUE(rub->HasMipChain());
    EXPECT_EQ(rub->Wrap(), TextureWrap::Clamp);
    EXPECT_EQ(ClearedCount(*m), 0);
    EXPECT_EQ(rub->GetPixel(3, 3), (Color{1, 1, 1, 1}));
    MaterialPtr mat = m->StencilImage()->GetMaterial();
    EXPECT_EQ(mat->ShaderName(), "UI/rubber");
    EXPECT_EQ(mat->GetTexture("_RubberTex"), rub);
    // The area holds two corners as fractions of the texture, not a corner and a size: z is (56 +
    // 400) / 512 and w is (100 + 256) / 512.
    Vec4 area = mat->GetVector("_MaskArea");
    EXPECT_FLOAT_EQ(area.x, 56 / 512.0f);
    EXPECT_FLOAT_EQ(area.y, 100 / 512.0f);
    EXPECT_FLOAT_EQ(area.z, 456 / 512.0f);
    EXPECT_FLOAT_EQ(area.w, 356 / 512.0f);
    EXPECT_FLOAT_EQ(mat->GetFloat("_Distance"), m->RubberScale() * 0.0001f);
}

TEST_F(ScratchTest, AnImageAlreadyOnTheRubberShaderKeepsItsMaterial) {
    MaskRender* m = Surface({}, "UI/rubber");
    MaterialPtr mat = m->StencilImage()->GetMaterial();
    MaskRender* other = Surface({}, "UI/Default");
    // mat is taken once the first surface is awake, so this shows that setting up a second surface
    // does not swap the first one's material.
    EXPECT_EQ(m->StencilImage()->GetMaterial(), mat);
    EXPECT_NE(other->StencilImage()->GetMaterial()->ShaderName(), "UI/Default");
}

TEST_F(ScratchTest, GridStampsFollowTheReadingOrderFromTheTopRow) {
    MaskRender* m = Surface([](MaskRender& r) {
        r.sx = 50;
        r.sy = 60;
        r.swidth = r.sheight = 300;
        r.rubline = 3;
        // A cell is 300 / 3 = 100 pixels wide, and two pixels of the brush width do not count: 100
        // / (102 - 2) gives scale 1.
        r.rubber_width = 102;
        r.rubber_sx = 1;
        r.rubber_sy = 1;
        // Only the brush's (0, 0) pixel is opaque, so each stamp clears one pixel that marks
        // exactly where its origin landed.
        r.listRubbers.push_back(SpriteOver(Brush(102, 102, {{0, 0}})));
    });
    EXPECT_FLOAT_EQ(m->RubberScale(), 1);
    EXPECT_FLOAT_EQ(m->RubberSpacing(), 100);
    uint64_t revision = m->RubberTexture()->Revision();
    m->rub(0);
    // Rows are counted from the top while y grows upward, so the first cell starts at 200 above
    // sy. The offsets rubber_sx and rubber_sy then move the stamp back by one pixel: (49, 259).
    EXPECT_TRUE(Cleared(*m, 50 - 1, 60 + 200 - 1));
    EXPECT_EQ(m->RubberTexture()->Revision(), revision + 1) << "one upload per stamp";
    m->rub(0);
    m->rub(0);
    m->rub(0);
    // Stamp index 3 with three cells per row is column 0 of row 1, one cell lower: y = 60 + 100 -
    // 1 = 159.
    EXPECT_TRUE(Cleared(*m, 50 - 1, 60 + 100 - 1)) << "the fourth stamp starts the second row";
    EXPECT_EQ(ClearedCount(*m), 4);
    m->rub(7); // outside the list: nothing, but the count moves on
    EXPECT_EQ(m->RubCount(), 5);
    EXPECT_EQ(ClearedCount(*m), 4);
}

TEST_F(ScratchTest, StampsTruncateScaleClampToTheEdgesAndSkipZeroAlpha) {
    // The stamps below name BrushRender explicitly to reach the overload that takes a texture and
    // a position, bypassing the brush list and the grid. Each temporary brush lives until its call
    // returns.
    MaskRender* m = Surface();
    // Any positive alpha clears completely; alpha 0 leaves the pixel.
    m->BrushRender::rubAt(10, 10, Brush(2, 1, {{0, 0}}, 1 / 255.0f).get());
    EXPECT_TRUE(Cleared(*m, 10, 10));
    EXPECT_FALSE(Cleared(*m, 11, 10));
    // Scale 2.5: brush pixel 1 lands at trunc(2.5) = 2.
    m->BrushRender::rubAt(100, 100, Brush(2, 2, {{1, 1}}).get(), 2.5f);
    EXPECT_TRUE(Cleared(*m, 102, 102));
    // One brush pixel clears one surface pixel even when enlarged, so the 2.5 stamp adds just one
    // to the count.
    EXPECT_EQ(ClearedCount(*m), 2);
    // Far outside: lands on the nearest edge pixels, nothing written outside.
    m->BrushRender::rubAt(-1000, 5000, Brush(3, 3, {{0, 0}, {2, 2}}).get());
    // Both opaque brush pixels are clamped to the same corner, x to 0 and y to 511, which is why
    // the count rises by one and not two.
    EXPECT_TRUE(Cleared(*m, 0, 511));
    EXPECT_EQ(ClearedCount(*m), 3);
}

TEST_F(ScratchTest, ABrushWithoutPixelsStampsNothingWithOneWarning) {
    MaskRender* m = Surface();
    auto brush = Brush(4, 4, {{0, 0}});
    m->listRubbers.push_back(SpriteOver(brush));
    // Destroyed only after it was listed: the sprite is still in listRubbers, but its texture no
    // longer has pixels to read.
    brush->Destroy();
    m->rubAt(0, 0, 0);
    m->rubAt(0, 0, 0);
    m->rubAt(0, 0, -1);
    EXPECT_EQ(ClearedCount(*m), 0);
    // The three calls together leave one log entry, so neither the repeated stamp nor the index -1
    // adds another.
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(ScratchTest, ADegenerateGridStampsNothing) {
    MaskRender* flat = Surface([](MaskRender& r) {
        r.rubber_width = 2; // no pixels between the margins: an infinite scale
        // Under an infinite scale, pixel 0 gives 0 times infinity, which is NaN, and pixel 3 gives
        // infinity; the brush covers both cases.
        r.listRubbers.push_back(SpriteOver(Brush(4, 4, {{0, 0}, {3, 3}})));
    });
    flat->rub(0);
    flat->rub(0);
    EXPECT_EQ(ClearedCount(*flat), 0);
    EXPECT_EQ(flat->RubCount(), 2);
    MaskRender* none = Surface([](MaskRender& r) {
        // With no cells per row there is no finite cell size and no column to pick, yet the stamp
        // must still be counted.
        r.rubline = 0;
        r.listRubbers.push_back(SpriteOver(Brush(4, 4, {{0, 0}})));
    });
    none->rub(0);
    EXPECT_EQ(ClearedCount(*none), 0);
    EXPECT_EQ(none->RubCount(), 1);
    // Position and scale are passed in, so the unusable grid plays no part. Brush pixel (0, 0) has
    // offset 0 at any finite scale, leaving x to clamp to 511 and y to 0.
    none->rubAt(1000000000, -1000000000, 0, 1e30f); // far away and huge: lands on the corner
    EXPECT_TRUE(Cleared(*none, 511, 0));
}

TEST_F(ScratchTest, ATemplateBindsAButtonClickToRub) {
    auto brush = SpriteOver(Brush(3, 3, {{1, 1}}));
    auto picture = SpriteOver(std::make_shared<Texture>(64, 64));
    ComponentTypes types;
    RegisterUIComponentTypes(types);
    RegisterWidgetTypes(types);
    nlohmann::json tree = nlohmann::json::parse(R"({"root": {"name": "Card", "components": [
        {"type": "Image", "fields": {"sprite": {"$asset": {"name": "picture", "kind": "sprite"}}}},
        {"type": "MaskRender", "fields": {"listRubbers": [{"$asset": {"name": "brush", "kind": "sprite"}}],
            "swidth": 60, "sheight": 60, "rubline": 2, "rubber_width": 32, "rubButton": {"$object": "Rub"}, "rubBrush": 0}}],
      "children": [{"name": "Rub", "components": [{"type": "Button"}]}]}})");
    // An empty list means that the check found nothing to report in the template.
    EXPECT_EQ(types.CheckTemplate(tree), std::vector<std::string>{});

    // What instantiating does: the tree inactive, every component, then their fields, then awake.
    SceneObject* card = Node("Card");
    card->SetActive(false);
    SceneObject* rub = Node("Rub", card);
    FieldReader::Links links;
    links.asset = [&](const std::string&, const std::string& name, AssetKind) -> AssetPtr {
        return name == "brush" ? brush : picture;
    };
    links.object = [&](const std::string& path) { return path == "Rub" ? rub : nullptr; };
    const auto& root = tree["root"];
    // Pairs each component with its JSON entry. The pointers stay valid because tree is not
    // modified afterwards.
    std::vector<std::pair<const nlohmann::json*, Component*>> added;
    for (const auto& c : root["components"]) added.push_back({&c, types.Find(c["type"].get<std::string>())->add(*card)});
    // MaskRender's rubButton refers to Rub, whose Button is added only here, so no fields are read
    // until both loops are done.
    for (const auto& c : root["children"][0]["components"]) added.push_back({&c, types.Find(c["type"].get<std::string>())->add(*rub)});
    // The Button entry has no fields key; value() then supplies an empty object for the reader.
    for (auto [entry, c] : added)
        types.Find((*entry)["type"].get<std::string>())->read(*c, FieldReader(entry->value("fields", nlohmann::json::object()), links));
    card->SetActive(true);

    auto* m = card->GetComponent<MaskRender>();
    ASSERT_TRUE(m && m->RubberTexture());
    // 60 / 2 = 30 pixels per cell, over 32 - 2 = 30 brush pixels.
    EXPECT_FLOAT_EQ(m->RubberScale(), 1);
    rub->GetComponent<Button>()->Click();
    EXPECT_EQ(m->RubCount(), 1);
    // The top row of two starts at y = 30, and the brush's opaque pixel (1, 1) adds one in each
    // direction.
    EXPECT_TRUE(Cleared(*m, 1, 30 + 1)) << "cell (0, 0) is the top row";
    EXPECT_EQ(ClearedCount(*m), 1);
}

} // namespace
} // namespace velmor
