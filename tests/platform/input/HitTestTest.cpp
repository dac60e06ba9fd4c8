// What lies under a point, with real canvases and images: front-most first, hit filters on
// the object and its ancestors, raycast flags, points over nothing; and pointers moved over
// nested images, a scroll view dragged by positions, a recording replayed with hit tests.
#include <gtest/gtest.h>

#include "platform/input/EventSystem.h"
#include "platform/input/InputFile.h"
#include "platform/input/PointerInput.h"
#include "platform/input/Probe.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "support/EngineFixture.h"

namespace velmor::platform {
namespace {

using Trace = std::vector<std::string>;

EngineOptions Screen(const velmor::test::TempDir& dir) {
    EngineOptions o = velmor::test::TestEngineOptions(dir);
    o.profile.device.screenWidth = 400;
    o.profile.device.screenHeight = 300;
    o.profile.device.safeArea = {0, 0, 400, 300};
    return o;
}

// Rejects points left of a screen x.
class LeftEdgeFilter : public Component, public RaycastFilter {
public:
    explicit LeftEdgeFilter(float edge) : m_Edge(edge) {}
    bool IsRaycastLocationValid(Vec2 p, const Canvas*) override { return p.x >= m_Edge; }

private:
    float m_Edge;
};

struct UIScene {
    explicit UIScene(Engine& e) : engine(e) {
        canvasObject = e.GetScene().CreateObject("Canvas");
        canvasObject->AddComponent<Canvas>();
    }
    // An image centred at (x, y) on the 400 x 300 screen (the canvas's pivot is its centre).
    SceneObject* Box(const char* name, float x, float y, float w, float h, SceneObject* parent = nullptr) {
        SceneObject* o = engine.GetScene().CreateObject(name, parent ? parent : canvasObject);
        auto* r = o->AddComponent<UIRectangle>();
        r->SetSizeDelta({w, h});
        Vec3 origin = parent ? parent->Position() : canvasObject->Position();
        r->SetLocalPosition({x - origin.x, y - origin.y, 0});
        o->AddComponent<UIImage>();
        return o;
    }
    Engine& engine;
    SceneObject* canvasObject;
};

class HitTestTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(Screen(dir));
    UIScene ui{*engine};
    EventSystem& events = engine->Service<EventSystem>();
    Trace trace;
    SceneObject* Hit(float x, float y) { return events.Raycast({x, y}).object.Get(); }
};

TEST_F(HitTestTest, FrontMostGraphicFirstAndFiltersLetThePointThrough) {
    SceneObject* back = ui.Box("Back", 200, 150, 200, 100);
    SceneObject* holder = engine->GetScene().CreateObject("Holder", ui.canvasObject);
    holder->AddComponent<UIRectangle>();
    SceneObject* front = ui.Box("Front", 200, 150, 100, 100, holder);
    EXPECT_EQ(Hit(200, 150), front);
    EXPECT_EQ(Hit(120, 150), back);
    EXPECT_EQ(Hit(20, 20), nullptr); // over nothing

    // A filter on the object itself rejects the left half: the point falls to what is behind.
    auto* own = front->AddComponent<LeftEdgeFilter>(200.0f);
    EXPECT_EQ(Hit(190, 150), back);
    EXPECT_EQ(Hit(210, 150), front);
    own->SetEnabled(false);
    EXPECT_EQ(Hit(190, 150), front);
    // A filter on an ancestor counts too: every filter on the way up must pass.
    holder->AddComponent<LeftEdgeFilter>(230.0f);
    EXPECT_EQ(Hit(210, 150), back);
    EXPECT_EQ(Hit(240, 150), front);
    // Graphics without the raycast flag are not hit.
    front->GetComponent<UIImage>()->raycastTarget = false;
    EXPECT_EQ(Hit(240, 150), back);
}

TEST_F(HitTestTest, TapsClickTheButtonUnderThePointAndTapsOverNothingGoNowhere) {
    SceneObject* back = ui.Box("Back", 200, 150, 200, 100);
    SceneObject* front = ui.Box("Front", 200, 150, 100, 100);
    int backClicks = 0, frontClicks = 0;
    back->AddComponent<Button>()->AddListener([&] { ++backClicks; });
    front->AddComponent<Button>()->AddListener([&] { ++frontClicks; });
    front->AddComponent<LeftEdgeFilter>(200.0f);
    input::Tap(*engine, {210, 150});
    input::Tap(*engine, {190, 150});
    input::Tap(*engine, {5, 5});
    input::Tap(*engine, {-50, 900}); // off the screen
    engine->Step();
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);
    // Engine.Click's tap aims at the object: it needs no hit.
    input::TapObject(*engine, *back);
    engine->Step();
    EXPECT_EQ(backClicks, 2);
}

TEST_F(HitTestTest, MovingAcrossNestedImagesEntersAndExitsInHierarchyOrder) {
    const std::set<EventKind> hover{EventKind::PointerEnter, EventKind::PointerExit};
    SceneObject* panel = ui.Box("Panel", 200, 150, 300, 200);
    SceneObject* row = ui.Box("Row", 200, 150, 300, 50, panel);
    SceneObject* cell = ui.Box("Cell", 100, 150, 50, 50, row);
    for (SceneObject* o : {ui.canvasObject, panel, row, cell}) o->AddComponent<test::Probe>(trace, hover);
    input::Drag(*engine, {100, 150}, {100, 230}, 2); // from the cell up into the panel only
    engine->StepFrames(4);
    EXPECT_EQ(trace, (Trace{"Canvas:PointerEnter", "Panel:PointerEnter", "Row:PointerEnter", "Cell:PointerEnter",
                            "Cell:PointerExit", "Row:PointerExit", "Panel:PointerExit", "Canvas:PointerExit"}));
}

TEST_F(HitTestTest, DraggingAcrossAScrollViewMovesItsContent) {
    engine->Time().SetFrameDuration(1.0 / 64);
    SceneObject* view = ui.Box("List", 200, 150, 100, 100);
    SceneObject* content = engine->GetScene().CreateObject("Content", view);
    auto* rect = content->AddComponent<UIRectangle>();
    rect->SetSizeDelta({100, 400});
    rect->SetPivot({0.5f, 1});
    rect->SetLocalPosition({0, 50, 0});
    SceneObject* item = ui.Box("Item", 200, 180, 80, 30, content);
    item->AddComponent<Button>();
    auto* scroll = view->AddComponent<ScrollView>();
    scroll->content = Ref<UIRectangle>(rect);
    scroll->horizontal = false;
    engine->Step();
    input::Drag(*engine, {200, 180}, {200, 280}, 10);
    engine->StepFrames(11);
    float y = rect->LocalPosition().y;
    EXPECT_GT(y, 50 + 80);
    EXPECT_GT(scroll->Velocity().y, 300);
    engine->StepFrames(10);
    EXPECT_GT(rect->LocalPosition().y, y); // coasting
}

TEST_F(HitTestTest, ARecordedRunWithHitTestsReplaysToTheSameCalls) {
    auto build = [](Engine& e, Trace& t) {
        UIScene s(e);
        SceneObject* a = s.Box("A", 100, 100, 80, 80);
        SceneObject* b = s.Box("B", 300, 100, 80, 80);
        SceneObject* c = s.Box("C", 300, 120, 40, 40, b);
        for (SceneObject* o : {a, b, c}) o->AddComponent<test::Probe>(t, test::kAllKinds);
    };
    const std::string file = dir.Str() + "/hits.jsonl";
    Trace recorded, replayed;
    {
        Engine e(Screen(dir));
        build(e, recorded);
        InputRecorder rec(e, file);
        input::Tap(e, {100, 100});
        input::Drag(e, {100, 100}, {300, 120}, 6);
        input::Hold(e, {300, 80}, 0.3, 1);
        e.StepFrames(40);
    }
    {
        Engine e(Screen(dir));
        build(e, replayed);
        e.Service<EventSystem>().SetReplay(ReadInputFile(file));
        e.StepFrames(40);
    }
    EXPECT_GT(recorded.size(), 20u);
    EXPECT_EQ(replayed, recorded);
}

} // namespace
} // namespace velmor::platform
