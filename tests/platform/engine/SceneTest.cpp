// Hierarchy, lookups, placement and layers.
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

// The tests here build small object trees and check what the scene reports about them: order of
// children, lookup by name or path, placement, activity and layers. Most results depend on the
// chain of parents, so a change to one node is often read back through another. The later tests
// step or run the engine to check its clock and its way of stopping, and the last one compares the
// numbering of objects in two engines living side by side.
class SceneTest : public EngineTest {};

TEST_F(SceneTest, ChildrenKeepOrderAndPathsFindNodes) {
    auto* root = scene().CreateObject("Canvas");
    auto* a = scene().CreateObject("Panel", root);
    auto* b = scene().CreateObject("Button", a);
    scene().CreateObject("Label", a);
    EXPECT_EQ(root->Find("Panel/Button"), b);
    EXPECT_EQ(root->Find("Panel/Missing"), nullptr);
    EXPECT_EQ(root->Find(""), nullptr);
    EXPECT_EQ(a->Child(1)->Name(), "Label");
    // Changes the order from Button, Label to Label, Button, so index 1 now gives Button. The path
    // is built from names and does not change with the order.
    b->SetAsLastSibling();
    EXPECT_EQ(a->Child(1), b);
    EXPECT_EQ(b->Path(), "Canvas/Panel/Button");
    EXPECT_EQ(scene().Find("Canvas/Panel/Button"), b);
}

TEST_F(SceneTest, FindByNameSkipsInactiveButPathBelowNodeDoesNot) {
    auto* root = scene().CreateObject("root");
    auto* hidden = scene().CreateObject("GameManager", root);
    hidden->SetActive(false);
    EXPECT_EQ(scene().Find("GameManager"), nullptr);
    EXPECT_EQ(root->Find("GameManager"), hidden);
    hidden->SetActive(true);
    EXPECT_EQ(scene().Find("GameManager"), hidden);
}

TEST_F(SceneTest, ReparentingKeepsWorldOrLocalPlacement) {
    auto* parent = scene().CreateObject("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalScale({2, 2, 1});
    struct Case {
        bool keepWorld;
        Vec3 local;
        Vec3 world;
    };
    // The parent sits at x = 10 with scale 2. Keeping the world place of an object at 0 needs a
    // local x of (0 - 10) / 2 = -5, while keeping the local 0 puts it at 0 * 2 + 10 = 10 in the
    // world.
    for (const Case& c : {Case{true, {-5, 0, 0}, {0, 0, 0}}, Case{false, {0, 0, 0}, {10, 0, 0}}}) {
        auto* o = scene().CreateObject("o");
        o->SetParent(parent, c.keepWorld);
        EXPECT_EQ(o->LocalPosition(), c.local) << "keepWorld " << c.keepWorld;
        EXPECT_EQ(o->Position(), c.world) << "keepWorld " << c.keepWorld;
    }
    auto* o = scene().CreateObject("scaled", parent);
    EXPECT_EQ(o->WorldScale(), (Vec3{2, 2, 1}));
    // Detaching with the world placement kept moves the inherited scale into the object's own, so
    // its local scale goes from 1, 1, 1 to 2, 2, 1.
    o->SetParent(nullptr, true);
    EXPECT_EQ(o->LocalScale(), (Vec3{2, 2, 1}));
}

TEST_F(SceneTest, ReparentingUnderOwnDescendantIsRefused) {
    auto* a = scene().CreateObject("a");
    auto* b = scene().CreateObject("b", a);
    // Accepting this would close a loop of parents and leave no root above them. The tree must be
    // unchanged after the refusal.
    EXPECT_THROW(a->SetParent(b), std::invalid_argument);
    EXPECT_EQ(b->Parent(), a);
}

TEST_F(SceneTest, ActiveInHierarchyFollowsAncestors) {
    auto* a = scene().CreateObject("a");
    auto* b = scene().CreateObject("b", a);
    a->SetActive(false);
    EXPECT_TRUE(b->ActiveSelf());
    EXPECT_FALSE(b->ActiveInHierarchy());
    auto* c = scene().CreateObject("c");
    // No SetActive call is made on b: its own flag was true all along, so leaving the inactive
    // parent is enough to make it active.
    b->SetParent(c);
    EXPECT_TRUE(b->ActiveInHierarchy());
}

TEST_F(SceneTest, LayersByName) {
    auto* o = scene().CreateObject("o");
    EXPECT_TRUE(o->SetLayerByName("UI"));
    EXPECT_EQ(o->Layer(), 5);
    // An unknown name is reported by the return value, and the layer set before is kept.
    EXPECT_FALSE(o->SetLayerByName("NoSuchLayer"));
    EXPECT_EQ(o->Layer(), 5);
    EXPECT_EQ(scene().LayerFromName("Default"), 0);
}

TEST_F(SceneTest, ClockCountsFramesAndTime) {
    auto& t = engine->Time();
    t.SetTargetFrameRate(30);
    // The first frame adds no time, so 31 frames at 30 a second move the clock by 30 / 30 = 1
    // second.
    engine->StepFrames(31);
    EXPECT_EQ(t.FrameCount(), 31);
    EXPECT_NEAR(t.Time(), 1.0, 1e-9);
    EXPECT_NEAR(t.UnscaledFrameTime(), 1.0 / 30, 1e-12);
    EXPECT_NEAR(t.FixedTime(), 1.0, 1e-6);
    t.SetTimeScale(0);
    engine->Step();
    EXPECT_EQ(t.FrameTime(), 0);
    // A scale of zero freezes the scaled frame time while the unscaled one goes on, so the frame
    // itself still runs.
    EXPECT_GT(t.UnscaledFrameTime(), 0);
}

TEST_F(SceneTest, RunStopsAtQuitOrLimit) {
    engine->Run(7);
    EXPECT_EQ(engine->Time().FrameCount(), 7);
    // The posted call runs in the next frame, number 8, and that frame is still counted. Run has
    // no limit this time, so the quit request is what ends it.
    engine->PostInput([&] { engine->Quit(3); });
    engine->Run();
    EXPECT_EQ(engine->ExitCode(), 3);
    EXPECT_EQ(engine->Time().FrameCount(), 8);
}

} // namespace

namespace {

// Several applications in one process (a swarm of bots) each count their own objects.
TEST(ObjectIds, EachEngineNumbersItsOwnObjects) {
    // Locals are destroyed in reverse order, so both engines are gone before the folders they were
    // given are removed.
    velmor::test::TempDir dirA, dirB;
    Engine a(velmor::test::TestEngineOptions(dirA));
    Engine b(velmor::test::TestEngineOptions(dirB));
    SceneObject* a1 = a.GetScene().CreateObject("first");
    // Components draw from the same count as objects, which is why the next object made in this
    // engine gets 3 and not 2.
    Component* aComponent = a1->AddComponent<Component>();
    SceneObject* b1 = b.GetScene().CreateObject("first");
    SceneObject* a2 = a.GetScene().CreateObject("second");
    EXPECT_EQ(a1->InstanceId(), 1);
    EXPECT_EQ(aComponent->InstanceId(), 2);
    EXPECT_EQ(a2->InstanceId(), 3);
    EXPECT_EQ(b1->InstanceId(), 1) << "the other engine's objects do not advance this one's count";

    // Caches of per-object data key on the serial, which no two objects share.
    EXPECT_NE(a1->Serial(), b1->Serial());
    Object loose;
    EXPECT_EQ(loose.InstanceId(), 0) << "made outside any application";
    EXPECT_NE(loose.Serial(), 0u);
}

} // namespace
