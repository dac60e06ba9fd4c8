/*
 * Checks what the scene walk produces without rendering a picture: the draw list, the raycast hits
 * and the text dump of the UI. Tests build a small hierarchy on the fixture's 400 x 300 canvas,
 * call BuildSceneDrawList, RaycastGraphics or DumpUI, then change the scene and call again, since
 * each result describes the scene at the time of the call. Draw order is read through material
 * names, so objects that must be told apart are given differently named materials.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/SceneDraw.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIDump.h"

using namespace velmor::platform;
using velmor::test::CanvasTest;

namespace {

// A renderer that draws one square of its own material around its object.
class Square : public Renderer {
public:
    // One quad of 10 x 10 units, centred on the object's origin.
    void BuildMesh(VertexList& out) const override { Graphic::AddQuad(out, {-5, -5}, {5, 5}, {}, {0, 0}, {1, 1}); }

protected:
    const char* DefaultShader() const override { return "Test/Square"; }
};

class SceneDrawTest : public CanvasTest {
protected:
    // Anchors and pivot are all at the lower left, so r reads directly as an offset from the
    // parent's lower left corner plus a size.
    UIImage* Box(const std::string& name, Rect r, SceneObject* parent = nullptr) {
        UIRectangle* rect = NewRect(name, parent);
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0, 0});
        rect->SetSizeDelta({r.width, r.height});
        rect->SetAnchoredPosition({r.x, r.y});
        return rect->Owner().AddComponent<UIImage>();
    }
    // The material names of the commands, in order.
    static std::vector<std::string> Order(const DrawList& list) {
        // Gives one name per command, not per graphic: neighbours that were batched together
        // appear once.
        std::vector<std::string> out;
        for (const auto& c : list.commands) out.push_back(c.material->Name());
        return out;
    }
    // Each call makes a new material, so a graphic given one does not batch with graphics that use
    // the default.
    static MaterialPtr Named(const std::string& name) {
        auto m = std::make_shared<Material>();
        m->SetName(name);
        return m;
    }
};

} // namespace

TEST_F(SceneDrawTest, GraphicsInHierarchyOrderInPicturePixelsBatchedByMaterial) {
    canvas->scaleFactor = 2; // UI units are two pixels
    UIImage* back = Box("Back", {0, 0, 100, 75});
    UIImage* front = Box("Front", {10, 10, 20, 20}, &back->Owner());
    Box("Last", {50, 50, 10, 10});
    DrawList list = BuildSceneDrawList(*engine);
    // The list keeps the screen's size in pixels; the canvas scale only enlarges what is placed on
    // it.
    EXPECT_EQ(list.width, 400);
    EXPECT_EQ(list.height, 300);
    ASSERT_EQ(list.commands.size(), 1u) << "one material, no texture: one batch";
    // Three images with one quad each, and six vertices to a quad.
    EXPECT_EQ(list.commands[0].vertexCount, 18u);
    EXPECT_EQ(list.commands[0].material, Graphic::DefaultMaterial(*engine));
    EXPECT_EQ(list.commands[0].material->ShaderName(), "UI/Default");
    // Back spans (0, 0) to (200, 150) pixels; Front is drawn after it at (20, 20) to (60, 60).
    EXPECT_EQ(list.vertices[2].position, (Vec3{200, 150, 0}));
    // Front's quad starts at vertex 6. The first vertex of a quad is its lower left corner and the
    // third its upper right, so in pixels they are 10 * 2 = 20 and (10 + 20) * 2 = 60.
    EXPECT_EQ(list.vertices[6].position, (Vec3{20, 20, 0}));
    EXPECT_EQ(list.vertices[8].position, (Vec3{60, 60, 0}));

    // Front is drawn between Back and Last, so a different material there splits the batch in
    // three. Joining Back and Last would change what covers what.
    front->SetMaterial(Named("own"));
    list = BuildSceneDrawList(*engine);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"Default UI Material", "own", "Default UI Material"}));

    // Two ways of hiding are tried: Front's object is inactive, while Back's object stays active
    // with only its image disabled. The six vertices left are Last's quad.
    front->Owner().SetActive(false);
    back->SetEnabled(false);
    list = BuildSceneDrawList(*engine);
    EXPECT_EQ(list.vertices.size(), 6u) << "inactive objects and disabled graphics draw nothing";
}

TEST_F(SceneDrawTest, CanvasesAndRenderersInterleaveBySortingOrder) {
    canvas->sortingOrder = 5;
    Box("A", {0, 0, 10, 10})->SetMaterial(Named("canvas5"));
    SceneObject* other = scene().CreateObject("Other");
    Canvas* low = other->AddComponent<Canvas>();
    low->sortingOrder = 1;
    UIRectangle* r = scene().CreateObject("B", other)->AddComponent<UIRectangle>();
    r->Owner().AddComponent<UIImage>()->SetMaterial(Named("canvas1"));
    // The effect sits under the canvas with order 5 but has order 3 itself, so it is drawn before
    // its parent canvas's own image.
    auto* effect = scene().CreateObject("Effect", canvasObject)->AddComponent<Square>();
    effect->SetSortingOrder(3);
    effect->GetMaterial()->SetName("renderer3");
    auto* top = scene().CreateObject("Top")->AddComponent<Square>();
    // Ties with the first canvas at 5. This object was created later, so it must come second.
    top->SetSortingOrder(5);
    top->GetMaterial()->SetName("renderer5");
    DrawList list = BuildSceneDrawList(*engine);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"canvas1", "renderer3", "canvas5", "renderer5"}))
        << "equal orders keep hierarchy order";

    // Raising the order moves the effect from second place to last, past both entries at 5.
    effect->SetSortingOrder(9);
    EXPECT_EQ(Order(BuildSceneDrawList(*engine)).back(), "renderer3");
}

TEST_F(SceneDrawTest, RaycastsFindTargetsFrontMostFirst) {
    UIImage* back = Box("Back", {0, 0, 200, 200});
    UIImage* front = Box("Front", {50, 50, 50, 50});
    Box("Away", {300, 0, 50, 50});
    // The point lies in Back (0 to 200) and in Front (50 to 100) but not in Away, which starts at
    // x = 300. Front is the later sibling, so it is hit first.
    auto hits = RaycastGraphics(*engine, {60, 60});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].graphic, front);
    EXPECT_EQ(hits[1].graphic, back);
    EXPECT_EQ(hits[0].canvas, canvas);

    front->raycastTarget = false;
    hits = RaycastGraphics(*engine, {60, 60});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].graphic, back);

    SceneObject* over = scene().CreateObject("Popup");
    over->AddComponent<Canvas>()->sortingOrder = 10;
    UIImage* popup = scene().CreateObject("Cover", over)->AddComponent<UIImage>();
    // Large enough to cover the tested point. Front is still no raycast target, so the two hits
    // are the popup and Back.
    popup->Rectangle()->SetSizeDelta({1000, 1000});
    hits = RaycastGraphics(*engine, {60, 60});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].graphic, popup) << "the higher canvas is in front";
    over->SetActive(false);
    EXPECT_EQ(RaycastGraphics(*engine, {60, 60}).size(), 1u);
}

TEST_F(SceneDrawTest, TheUIDumpListsPathsActivityRectanglesAndGraphics) {
    UIImage* panel = Box("Panel", {10, 20, 100, 50});
    // The sprite has no texture; the dump needs only its name.
    auto sprite = std::make_shared<Sprite>(nullptr, Rect{0, 0, 1, 1}, Sprite::Border{}, Vec2{}, 100.0f);
    sprite->SetName("frame");
    panel->SetSprite(sprite);
    UIRectangle* label = NewRect("Label", &panel->Owner());
    label->Owner().AddComponent<Text>()->SetText("Buy \"now\"");
    NewRect("Hidden", &panel->Owner())->Owner().SetActive(false);
    // Parents come before their children, and an inactive object is still listed. The label's 100
    // x 100 rectangle is centred on the panel's lower left corner: 10 - 50 = -40 and 20 - 50 =
    // -30. Quotes inside the text are escaped.
    EXPECT_EQ(DumpUI(*engine), "Canvas active=true rect=0,0,400,300\n"
                               "Canvas/Panel active=true rect=10,20,100,50 Image sprite=frame\n"
                               "Canvas/Panel/Label active=true rect=-40,-30,100,100 Text text=\"Buy \\\"now\\\"\"\n"
                               "Canvas/Panel/Hidden active=false rect=-40,-30,100,100\n");
}
