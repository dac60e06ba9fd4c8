// Huge trees: an object with 200,000 children, a scene of 100,000 roots. Destroying them is
// linear (each child used to be searched out of its parent's list), and hooks still see a
// whole tree while it goes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "support/EngineFixture.h"

namespace velmor::test {
namespace {

using namespace platform;

class SeesParent : public Component {
public:
    static inline int destroyedWithParent = 0;

protected:
    void OnDestroy() override {
        if (Owner().Parent() && Owner().Parent()->Name() == "parent") ++destroyedWithParent;
    }
};

TEST(SceneFaults, DestroyingAHugeTreeIsLinearAndHooksSeeTheTree) {
    TempDir dir;
    Engine engine(TestEngineOptions(dir, RuntimePlatform::LinuxPlayer));
    Scene& scene = engine.GetScene();
    SceneObject* parent = scene.CreateObject("parent");
    SceneObject* keep = scene.CreateObject("keep");
    constexpr int kChildren = 200000;
    for (int i = 0; i < kChildren; ++i) {
        SceneObject* c = scene.CreateObject("c", parent);
        if (i % 1000 == 0) c->AddComponent<SeesParent>();
    }
    Ref<SceneObject> first = parent->Child(0);
    SeesParent::destroyedWithParent = 0;
    scene.DestroyImmediate(parent);
    EXPECT_EQ(SeesParent::destroyedWithParent, kChildren / 1000);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(scene.Roots().size(), 1u);
    EXPECT_EQ(scene.Roots()[0], keep);

    for (int i = 0; i < 100000; ++i) scene.CreateObject("root");
    scene.DestroyAll();
    EXPECT_TRUE(scene.Roots().empty());
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

} // namespace
// A chain nested without end: every walk of the tree (activation, finding, drawing, dumping,
// destruction) would be as deep as the chain, so nesting stops at SceneObject::kMaxDepth with
// an error from whichever call would pass it, and the tree stays usable.
TEST(SceneFaults, NestingPastTheDepthLimitIsRefusedByEveryWayOfNesting) {
    TempDir dir;
    Engine engine(TestEngineOptions(dir, RuntimePlatform::LinuxPlayer));
    Scene& scene = engine.GetScene();
    SceneObject* root = scene.CreateObject("chain");
    SceneObject* deepest = root;
    for (size_t d = 1; d <= SceneObject::kMaxDepth; ++d) {
        deepest = scene.CreateObject("n", deepest);
        deepest->SetLocalPosition({1, 0, 0});
    }
    EXPECT_EQ(deepest->Depth(), SceneObject::kMaxDepth);
    EXPECT_EQ(root->Height(), SceneObject::kMaxDepth);
    EXPECT_EQ(deepest->Position().x, float(SceneObject::kMaxDepth)); // one step a level

    SceneObject* loose = scene.CreateObject("loose");
    scene.CreateObject("below", loose);
    struct Case {
        const char* how;
        std::function<void()> nest;
    } cases[] = {
        {"CreateObject under the deepest", [&] { scene.CreateObject("x", deepest); }},
        {"SetParent of a leaf to the deepest", [&] { scene.CreateObject("leaf")->SetParent(deepest); }},
        {"SetParent of a two-level tree one above", [&] { loose->SetParent(deepest->Parent()); }},
    };
    for (const Case& c : cases) {
        try {
            c.nest();
            ADD_FAILURE() << c.how << ": no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("deeper than 1000 levels"), std::string::npos) << c.how << ": " << e.what();
        }
    }
    EXPECT_EQ(loose->Parent(), nullptr) << "a refused move leaves the tree as it was";
    loose->SetParent(deepest->Parent()->Parent()); // exactly at the limit
    EXPECT_EQ(loose->Children()[0]->Depth(), SceneObject::kMaxDepth);
    engine.Step();
    scene.DestroyImmediate(root);
    engine.Step();
    EXPECT_EQ(scene.ObjectCount(), 1u); // the leaf made for the second case
}

} // namespace velmor::test
