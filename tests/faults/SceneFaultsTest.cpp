// Huge trees: an object with 200,000 children, a scene of 100,000 roots. Destroying them is
// linear (each child used to be searched out of its parent's list), and hooks still see a
// whole tree while it goes.
#include <gtest/gtest.h>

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
} // namespace velmor::test
