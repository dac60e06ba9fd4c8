// The per-frame hooks walk one list per hook, holding only the components that answer it:
// the calls must still be those of a walk over every component, in creation order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

std::vector<std::string> g_Calls;

// Answers OnUpdate only.
class Updater : public Component {
public:
    explicit Updater(std::string tag) : m_Tag(std::move(tag)) {}
    std::function<void()> then;

protected:
    void OnStart() override { g_Calls.push_back(m_Tag + ".start"); }
    void OnUpdate() override {
        g_Calls.push_back(m_Tag + ".update");
        if (then) then();
    }

private:
    std::string m_Tag;
};

// Answers no per-frame hook.
class Quiet : public Component {};

// Inherits its OnUpdate, and adds OnLateUpdate.
class LateUpdater : public Updater {
public:
    using Updater::Updater;

protected:
    void OnLateUpdate() override { g_Calls.push_back("late"); }
};

class FrameHookListTest : public EngineTest {
protected:
    void SetUp() override { g_Calls.clear(); }
    std::vector<std::string> Frame() {
        g_Calls.clear();
        engine->Step();
        return g_Calls;
    }
};

using Calls = std::vector<std::string>;

TEST_F(FrameHookListTest, CallsFollowCreationOrderThroughDisablingAndLateActivation) {
    SceneObject* hidden = scene().CreateObject("hidden");
    hidden->SetActive(false);
    auto* early = hidden->AddComponent<Updater>("early"); // made first, live last
    scene().CreateObject("q1")->AddComponent<Quiet>();
    auto* a = scene().CreateObject("a")->AddComponent<Updater>("a");
    scene().CreateObject("q2")->AddComponent<Quiet>();
    scene().CreateObject("b")->AddComponent<LateUpdater>("b");
    EXPECT_EQ(Frame(), (Calls{"a.start", "b.start", "a.update", "b.update", "late"}));
    EXPECT_EQ(Frame(), (Calls{"a.update", "b.update", "late"}));

    a->SetEnabled(false);
    EXPECT_EQ(Frame(), (Calls{"b.update", "late"}));
    a->SetEnabled(true);
    hidden->SetActive(true);
    EXPECT_EQ(Frame(), (Calls{"early.start", "early.update", "a.update", "b.update", "late"}));
    EXPECT_NE(early, nullptr);
}

TEST_F(FrameHookListTest, AComponentDestroyedOrAddedMidPassIsNotCalledInThatPass) {
    auto* a = scene().CreateObject("a")->AddComponent<Updater>("a");
    auto* b = scene().CreateObject("b")->AddComponent<Updater>("b");
    engine->Step();
    a->then = [&] {
        scene().DestroyImmediate(&b->Owner());
        scene().CreateObject("c")->AddComponent<Updater>("c");
        a->then = nullptr;
    };
    EXPECT_EQ(Frame(), (Calls{"a.update"}));
    EXPECT_EQ(Frame(), (Calls{"c.start", "a.update", "c.update"}));
    // Many made and destroyed between frames leave the lists whole.
    for (int round = 0; round < 3; ++round) {
        std::vector<SceneObject*> made;
        for (int i = 0; i < 300; ++i) {
            made.push_back(scene().CreateObject("n"));
            made.back()->AddComponent<Quiet>();
        }
        engine->Step();
        for (SceneObject* o : made) scene().DestroyImmediate(o);
    }
    EXPECT_EQ(Frame(), (Calls{"a.update", "c.update"}));
}

} // namespace
