// What lies under a point, with real canvases and images: front-most first, hit filters on
// the object and its ancestors, raycast flags, points over nothing; and pointers moved over
// nested images, a scroll view dragged by positions, a recording replayed with hit tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/input/EventSystem.h"
#include "platform/input/InputFile.h"
#include "platform/input/PointerInput.h"
#include "platform/input/Probe.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/RaycastTargets.h"
#include "platform/ui/ScrollView.h"
#include "support/EngineFixture.h"

namespace velmor::platform {
namespace {

using Trace = std::vector<std::string>;

// Every engine in these tests is made with this screen, so the box coordinates and the points
// below can be read as pixels of a 400 x 300 screen whose centre is (200, 150).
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
    // The edge itself passes: with an edge of 200, x = 200 is accepted and 199 is not.
    explicit LeftEdgeFilter(float edge) : m_Edge(edge) {}
    bool IsRaycastLocationValid(Vec2 p, const Canvas*) override { return p.x >= m_Edge; }

private:
    float m_Edge;
};

// A canvas with a helper that places boxes by screen position. It only refers to the engine, and
// the objects stay in the engine's scene, so the struct may go away before they do.
struct UIScene {
    explicit UIScene(Engine& e) : engine(e) {
        canvasObject = e.GetScene().CreateObject("Canvas");
        canvasObject->AddComponent<Canvas>();
    }
    // An image centred at (x, y) on the 400 x 300 screen (the canvas's pivot is its centre).
    SceneObject* Box(const char* name, float x, float y, float w, float h, SceneObject* parent = nullptr) {
        // Without a parent the box goes directly under the canvas. A box created later is a later
        // sibling and lies in front of the earlier ones.
        SceneObject* o = engine.GetScene().CreateObject(name, parent ? parent : canvasObject);
        auto* r = o->AddComponent<UIRectangle>();
        r->SetSizeDelta({w, h});
        // Local positions count from the parent, so the parent's position is taken off and (x, y)
        // stays a screen point at any depth. With a parent at (200, 200), a box for (200, 180)
        // gets the local position (0, -20). This holds for parents that are neither scaled nor
        // rotated.
        Vec3 origin = parent ? parent->Position() : canvasObject->Position();
        r->SetLocalPosition({x - origin.x, y - origin.y, 0});
        // The image is what the hit test finds; an object with only a rectangle is never the
        // answer.
        o->AddComponent<UIImage>();
        return o;
    }
    Engine& engine;
    SceneObject* canvasObject;
};

class HitTestTest : public ::testing::Test {
protected:
    // The order of the members matters: the directory is needed to make the engine, and the engine
    // to make the scene and to look up the service.
    velmor::test::TempDir dir;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(Screen(dir));
    UIScene ui{*engine};
    EventSystem& events = engine->Service<EventSystem>();
    Trace trace;
    // Asks the event system directly, without a pointer or a step, and gives null over nothing.
    SceneObject* Hit(float x, float y) { return events.Raycast({x, y}).object.Get(); }
};

TEST_F(HitTestTest, FrontMostGraphicFirstAndFiltersLetThePointThrough) {
    SceneObject* back = ui.Box("Back", 200, 150, 200, 100);
    SceneObject* holder = engine->GetScene().CreateObject("Holder", ui.canvasObject);
    // The holder has no image, so it cannot be hit itself. It comes after Back among the canvas's
    // children, which puts Front, its child, on top.
    holder->AddComponent<UIRectangle>();
    SceneObject* front = ui.Box("Front", 200, 150, 100, 100, holder);
    // Front covers 150..250 and Back 100..300 across, both at heights 100..200, so x = 200 lies on
    // both and x = 120 only on Back.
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
    // The holder's edge is 230, so 210 is refused for Front although Front's own filter is
    // disabled. Back is not below the holder, so that filter has no say over it.
    EXPECT_EQ(Hit(210, 150), back);
    EXPECT_EQ(Hit(240, 150), front);
    // Graphics without the raycast flag are not hit.
    front->GetComponent<UIImage>()->raycastTarget = false;
    // The point x = 240 passed the holder's filter just before, so only the flag can have made the
    // difference.
    EXPECT_EQ(Hit(240, 150), back);
}

// The hit test keeps its lists between tests: every change of the scene must show in the very
// next test, in the same frame, with no picture or step in between. The point (230, 150) lies
// on Front (150..250 x 100..200, in Holder) and on Back (100..300 x 100..200) behind it.
struct Change {
    // Names the case in the failure output.
    const char* what;
    // Runs once, on a scene of its own whose lists a first hit test has already filled.
    std::function<void(Engine&, UIScene&)> apply;
    // A name and not a pointer, because each case builds its own objects.
    const char* hit; // afterwards; nullptr: nothing
};

// 30 units right of the boxes' centre on purpose. Front shrunk to 20 wide covers 190..210, scaled
// by half 175..225, and with its pivot on the right edge 100..200; the point is outside each of
// these but still on Back.
constexpr Vec2 kPoint{230, 150};
// Finds the object by where it is now, so a path stops matching once a change has re-parented or
// destroyed something on it.
SceneObject* Named(Engine& e, const char* path) { return FindByPath(e.GetScene(), path); }
// The path must lead to an existing object, as the result is used without a check.
UIRectangle* RectOf(Engine& e, const char* path) { return Named(e, path)->GetComponent<UIRectangle>(); }
// Runs a hit test only to bring the kept lists up to date. Cases that need several changes call it
// before the last one, so that this last change alone has to make the lists stale.
void Warm(Engine& e) { e.Service<EventSystem>().Raycast(kPoint); }

// For each change: build the scene, test once to fill the lists, apply the change, test again. The
// answer must match the expected name and also the answer of lists that have never been used.
TEST(HitTestInvalidation, EveryChangeShowsInTheNextTest) {
    const std::vector<Change> changes{
        {"nothing", [](Engine&, UIScene&) {}, "Front"},
        {"object created in front", [](Engine&, UIScene& ui) { ui.Box("Cover", 230, 150, 20, 20); }, "Cover"},
        {"object destroyed", [](Engine& e, UIScene&) { e.GetScene().DestroyImmediate(Named(e, "Canvas/Holder/Front")); },
         "Back"},
        {"image destroyed",
         [](Engine& e, UIScene&) { e.GetScene().DestroyImmediate(Named(e, "Canvas/Holder/Front")->GetComponent<UIImage>()); },
         "Back"},
        {"image added to a parent (drawn before its children)",
         [](Engine& e, UIScene&) { Named(e, "Canvas/Holder")->AddComponent<UIImage>()->Rectangle()->SetSizeDelta({400, 300}); },
         "Front"},
        {"image added to an empty object in front",
         [](Engine& e, UIScene& ui) {
             SceneObject* o = e.GetScene().CreateObject("Plain", ui.canvasObject);
             o->AddComponent<UIRectangle>()->SetSizeDelta({400, 300});
             // The lists now know the scene with Plain in it but without an image, so adding the
             // image is the only news.
             Warm(e);
             o->AddComponent<UIImage>();
         },
         "Plain"},
        {"object re-parented after the front one",
         [](Engine& e, UIScene&) { Named(e, "Canvas/Back")->SetParent(Named(e, "Canvas/Holder")); }, "Back"},
        {"object re-parented into a hidden branch",
         [](Engine& e, UIScene& ui) {
             SceneObject* off = e.GetScene().CreateObject("Off", ui.canvasObject);
             off->SetActive(false);
             // The branch is already inactive when the lists are built. Front's own active flag is
             // not touched, so the re-parenting alone must take it out.
             Warm(e);
             Named(e, "Canvas/Holder/Front")->SetParent(off);
         },
         "Back"},
        {"branch sent behind its sibling", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder")->SetAsFirstSibling(); }, "Back"},
        {"sibling brought to the front", [](Engine& e, UIScene&) { Named(e, "Canvas/Back")->SetAsLastSibling(); }, "Back"},
        {"object deactivated", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder/Front")->SetActive(false); }, "Back"},
        {"ancestor deactivated", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder")->SetActive(false); }, "Back"},
        {"ancestor deactivated, tested, activated again",
         [](Engine& e, UIScene&) {
             Named(e, "Canvas/Holder")->SetActive(false);
             // Tests while the holder is inactive, so the lists are kept without Front and the
             // activation has to bring it back.
             Warm(e);
             Named(e, "Canvas/Holder")->SetActive(true);
         },
         "Front"},
        {"image disabled",
         [](Engine& e, UIScene&) { Named(e, "Canvas/Holder/Front")->GetComponent<UIImage>()->SetEnabled(false); }, "Back"},
        {"raycast flag off",
         [](Engine& e, UIScene&) { Named(e, "Canvas/Holder/Front")->GetComponent<UIImage>()->raycastTarget = false; }, "Back"},
        {"every raycast flag off",
         [](Engine& e, UIScene&) {
             // With both images off nothing remains to hit, since neither the holder nor the
             // canvas has an image.
             for (const char* p : {"Canvas/Holder/Front", "Canvas/Back"})
                 Named(e, p)->GetComponent<UIImage>()->raycastTarget = false;
         },
         nullptr},
        {"filter added", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder/Front")->AddComponent<LeftEdgeFilter>(250.0f); },
         "Back"},
        {"filter on an ancestor disabled",
         [](Engine& e, UIScene&) {
             auto* f = Named(e, "Canvas/Holder")->AddComponent<LeftEdgeFilter>(250.0f);
             // With the filter on, the point is refused for Front (230 is left of 250) and Back is
             // hit. Disabling the filter must then show without any other change.
             Warm(e);
             f->SetEnabled(false);
         },
         "Front"},
        {"filter above the canvas",
         [](Engine& e, UIScene& ui) {
             SceneObject* top = e.GetScene().CreateObject("Top");
             // Filters are looked for beyond the canvas as well: this one sits on the canvas's
             // parent and refuses the point for both boxes.
             top->AddComponent<LeftEdgeFilter>(250.0f);
             ui.canvasObject->SetParent(top, false);
         },
         nullptr},
        {"object moved away", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder/Front")->SetLocalPosition({300, 0, 0}); },
         "Back"},
        {"ancestor moved away", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder")->SetLocalPosition({300, 0, 0}); }, "Back"},
        {"ancestor scaled down", [](Engine& e, UIScene&) { Named(e, "Canvas/Holder")->SetLocalScale({0.5f, 0.5f, 1}); },
         "Back"},
        {"rectangle shrunk", [](Engine& e, UIScene&) { RectOf(e, "Canvas/Holder/Front")->SetSizeDelta({20, 20}); }, "Back"},
        {"pivot moved", [](Engine& e, UIScene&) { RectOf(e, "Canvas/Holder/Front")->SetPivot({1, 0.5f}); }, "Back"},
        {"stretched child of a parent that shrinks",
         [](Engine& e, UIScene& ui) {
             SceneObject* cell = ui.Box("Cell", 200, 150, 0, 0, Named(e, "Canvas/Holder/Front"));
             auto* r = cell->GetComponent<UIRectangle>();
             // Anchors in opposite corners and no extra size make the cell exactly as large as
             // Front, whatever size Front has.
             r->SetAnchorMin({0, 0});
             r->SetAnchorMax({1, 1});
             r->SetSizeDelta({0, 0});
             r->SetAnchoredPosition({0, 0});
             // Shows that the cell is in front and fills the lists with its present box. After
             // that only the parent is resized, to 190..210, and the cell must follow although
             // nothing was set on it.
             EXPECT_EQ(e.Service<EventSystem>().Raycast(kPoint).object.Get(), cell);
             RectOf(e, "Canvas/Holder/Front")->SetSizeDelta({20, 20});
         },
         "Back"},
        {"canvas raised above another",
         [](Engine& e, UIScene& ui) {
             SceneObject* popup = e.GetScene().CreateObject("Popup");
             // Starts below the main canvas, so the test in between finds Front. Then only the
             // sorting order changes, and the cover, 220..240 x 140..160, comes out on top.
             popup->AddComponent<Canvas>()->sortingOrder = -1;
             ui.Box("Cover", 230, 150, 20, 20, popup);
             Warm(e);
             popup->GetComponent<Canvas>()->sortingOrder = 1;
         },
         "Cover"},
        {"canvas lowered below another",
         [](Engine& e, UIScene& ui) {
             SceneObject* popup = e.GetScene().CreateObject("Popup");
             popup->AddComponent<Canvas>();
             ui.Box("Cover", 230, 150, 20, 20, popup);
             EXPECT_EQ(e.Service<EventSystem>().Raycast(kPoint).object->Name(), "Cover") << "equal orders: the later on top";
             // Until now the orders were equal and Popup won as the later canvas. A higher order
             // on the main canvas brings Front back.
             ui.canvasObject->GetComponent<Canvas>()->sortingOrder = 3;
         },
         "Front"},
        {"canvas disabled", [](Engine&, UIScene& ui) { ui.canvasObject->GetComponent<Canvas>()->SetEnabled(false); }, nullptr},
        {"screen resized", // the canvas grows and its centre, with the boxes, moves to (400, 300)
         [](Engine& e, UIScene&) {
             // Nothing in the scene is touched, only the device profile. With the centre at (400,
             // 300), Back covers 300..500 x 250..350 and no longer reaches the point.
             e.Profile().device.screenWidth = 800;
             e.Profile().device.screenHeight = 600;
         },
         nullptr},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so that no change carries over into the next one.
        velmor::test::TempDir dir;
        Engine engine(Screen(dir));
        UIScene ui(engine);
        ui.Box("Back", 200, 150, 200, 100);
        // Created after Back, so that Front inside it is drawn over Back; the two cases that
        // reorder siblings depend on this.
        SceneObject* holder = engine.GetScene().CreateObject("Holder", ui.canvasObject);
        holder->AddComponent<UIRectangle>();
        ui.Box("Front", 200, 150, 100, 100, holder);
        auto& events = engine.Service<EventSystem>();
        // Has two uses: it fills the lists that the change must make stale, and it confirms the
        // common starting point. If that is wrong, the whole test ends here, since the later cases
        // would say nothing.
        ASSERT_EQ(events.Raycast(kPoint).object.Get(), Named(engine, "Canvas/Holder/Front"));
        c.apply(engine, ui);
        // No step comes between the change and this test, so nothing that happens once a frame can
        // have refreshed the lists.
        SceneObject* hit = events.Raycast(kPoint).object.Get();
        EXPECT_EQ(hit ? hit->Name() : std::string("nothing"), c.hit ? c.hit : "nothing");
        // The same as lists built afresh for this scene.
        RaycastTargets fresh(engine);
        // The reference may have hit nothing, in which case there is no graphic to ask for an
        // owner; both sides are then null.
        GraphicHit reference = fresh.FirstHit(kPoint);
        EXPECT_EQ(hit, reference.graphic ? &reference.graphic->Owner() : nullptr);
    }
}

// A rebuild walks the scene to collect the targets again, a replacement only works out their boxes
// anew. The two counters show which of them a hit test caused.
TEST_F(HitTestTest, AnUnchangedSceneIsNotWalkedAgainAndAMoveOnlyReplacesTheBoxes) {
    ui.Box("Back", 200, 150, 200, 100);
    SceneObject* front = ui.Box("Front", 200, 150, 100, 100);
    auto& targets = engine->Service<RaycastTargets>();
    // The first hit builds the lists, so the counters are read only after it and serve as the
    // baseline.
    EXPECT_EQ(Hit(200, 150), front);
    const uint64_t rebuilds = targets.Rebuilds(), replacements = targets.Replacements();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Hit(200, 150), front);
    // Passing frames alone must not make the lists stale either.
    engine->StepFrames(3);
    EXPECT_EQ(Hit(200, 150), front);
    EXPECT_EQ(targets.Rebuilds(), rebuilds);
    EXPECT_EQ(targets.Replacements(), replacements);
    // Moves Front to 250..350, off the tested point. One replacement is enough, as the set of
    // targets and their order are the same.
    front->SetLocalPosition({100, 0, 0});
    EXPECT_NE(Hit(200, 150), front);
    EXPECT_EQ(targets.Rebuilds(), rebuilds);
    EXPECT_EQ(targets.Replacements(), replacements + 1);
}

// A filter that changes the scene while it is asked (a script might): the test starts over
// on the changed scene rather than reading lists that no longer hold.
class DestroyingFilter : public Component, public RaycastFilter {
public:
    // Destroys its victim on the first call and then accepts the point. Later calls find the
    // reference empty and change nothing, so a hit test that starts over comes to an end.
    bool IsRaycastLocationValid(Vec2, const Canvas*) override {
        if (SceneObject* victim = m_Victim.Get()) GetEngine().GetScene().DestroyImmediate(victim);
        return true;
    }
    // A Ref and not a plain pointer, because it has to read as empty once the object is destroyed.
    // Until a test sets it, the filter simply accepts.
    Ref<SceneObject> m_Victim;
};

TEST_F(HitTestTest, AFilterThatChangesTheSceneMidTestLeavesNoStaleTarget) {
    SceneObject* back = ui.Box("Back", 200, 150, 200, 100);
    SceneObject* front = ui.Box("Front", 200, 150, 100, 100);
    auto* filter = back->AddComponent<DestroyingFilter>();
    // Front ends at x = 250, so an edge of 500 refuses every point on it. Front is asked first,
    // and the lists are already in use when Back's filter destroys it.
    front->AddComponent<LeftEdgeFilter>(500.0f); // rejects: the test goes on to Back
    filter->m_Victim = Ref<SceneObject>(front);
    EXPECT_EQ(Hit(200, 150), back);
    // The victim is really gone, so the filter was asked. From here on `front` must not be used;
    // only the Ref can tell that the object no longer exists.
    EXPECT_FALSE(filter->m_Victim);
    // The same answer again, now from a scene that does not change during the test.
    EXPECT_EQ(Hit(200, 150), back);
}

TEST_F(HitTestTest, TapsClickTheButtonUnderThePointAndTapsOverNothingGoNowhere) {
    SceneObject* back = ui.Box("Back", 200, 150, 200, 100);
    SceneObject* front = ui.Box("Front", 200, 150, 100, 100);
    int backClicks = 0, frontClicks = 0;
    back->AddComponent<Button>()->AddListener([&] { ++backClicks; });
    front->AddComponent<Button>()->AddListener([&] { ++frontClicks; });
    // Splits Front at x = 200: the tap at 210 clicks Front's button, the one at 190 falls through
    // to the button of Back.
    front->AddComponent<LeftEdgeFilter>(200.0f);
    input::Tap(*engine, {210, 150});
    input::Tap(*engine, {190, 150});
    input::Tap(*engine, {5, 5});
    input::Tap(*engine, {-50, 900}); // off the screen
    // One step delivers all four taps, and the two that hit nothing must not disturb the others.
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
    // The cell covers 75..125 x 125..175. The row has the same heights, so going up leaves both at
    // once.
    SceneObject* cell = ui.Box("Cell", 100, 150, 50, 50, row);
    // The canvas gets a probe too: it has no image to be hit, but as an ancestor of the hit object
    // it is entered and left with it.
    for (SceneObject* o : {ui.canvasObject, panel, row, cell}) o->AddComponent<test::Probe>(trace, hover);
    // The moves go to y = 190 and y = 230, both above the row (175) and inside the panel
    // (50..250). Cell and Row exit at the first move; Panel and Canvas stay entered until the
    // release.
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
    // With the pivot at the top, a local y of 50 puts the content's upper edge on that of the
    // list, at screen height 200. The rest hangs down, with 300 units out of view.
    rect->SetPivot({0.5f, 1});
    rect->SetLocalPosition({0, 50, 0});
    // The item lies at the start of the drag and has a button, so the press lands on a control
    // while the drag belongs to the scroll view above it.
    SceneObject* item = ui.Box("Item", 200, 180, 80, 30, content);
    item->AddComponent<Button>();
    auto* scroll = view->AddComponent<ScrollView>();
    scroll->content = Ref<UIRectangle>(rect);
    scroll->horizontal = false;
    engine->Step();
    // The pointer ends at y = 280, far outside the list, which ends at 200. The content must go on
    // following, so the drag stays with the view it began on.
    input::Drag(*engine, {200, 180}, {200, 280}, 10);
    engine->StepFrames(11);
    float y = rect->LocalPosition().y;
    // The drag begins at the second move, so 80 of the 100 pixels move the content; anything
    // beyond that is the first bit of coasting in the frame of the release.
    EXPECT_GT(y, 50 + 80);
    // 10 units per frame of 1/64 s would be 640 a second; the bound is low because the velocity is
    // smoothed.
    EXPECT_GT(scroll->Velocity().y, 300);
    engine->StepFrames(10);
    EXPECT_GT(rect->LocalPosition().y, y); // coasting
}

TEST_F(HitTestTest, ARecordedRunWithHitTestsReplaysToTheSameCalls) {
    // Both runs need the same scene, down to names and creation order, because the traces are
    // compared as text. The local UIScene may end here: the engine's scene keeps the objects.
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
        // The inner scope ends the recorder and then the engine before the file is read, so the
        // second run has only the file to go by.
        Engine e(Screen(dir));
        build(e, recorded);
        InputRecorder rec(e, file);
        input::Tap(e, {100, 100});
        // Starts on A and ends on C, which lies on its parent B, so the recorded moves pass over
        // empty canvas as well as over nested boxes.
        input::Drag(e, {100, 100}, {300, 120}, 6);
        // Height 80 is on B but below C, which starts at 100.
        input::Hold(e, {300, 80}, 0.3, 1);
        e.StepFrames(40);
    }
    {
        Engine e(Screen(dir));
        build(e, replayed);
        // No gesture is queued in this run; every event comes from the file. It gets as many
        // frames as the first run, so both traces cover the same span.
        e.Service<EventSystem>().SetReplay(ReadInputFile(file));
        e.StepFrames(40);
    }
    // Two empty traces would be equal too, so the recorded one must first be shown to hold a fair
    // number of calls.
    EXPECT_GT(recorded.size(), 20u);
    EXPECT_EQ(replayed, recorded);
}

} // namespace
} // namespace velmor::platform
