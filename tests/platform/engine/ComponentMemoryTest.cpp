// Components share slabs kept per size: blocks freed by one component are taken by the next,
// and a component's memory must never overlap another's, whatever its size or alignment,
// and whichever thread's engine makes or frees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

// Fills its payload with a pattern of its own and can tell whether it is still intact.
class Stamped : public Component {
public:
    virtual bool Intact() const = 0;
};

template <size_t Bytes, size_t Align = alignof(std::max_align_t)>
class Payload : public Stamped {
public:
    explicit Payload(uint8_t seed) : m_Seed(seed) {
        for (size_t i = 0; i < Bytes; ++i) m_Bytes[i] = static_cast<uint8_t>(seed + i);
    }
    bool Intact() const override {
        if (reinterpret_cast<uintptr_t>(this) % Align != 0) return false;
        for (size_t i = 0; i < Bytes; ++i)
            if (m_Bytes[i] != static_cast<uint8_t>(m_Seed + i)) return false;
        return true;
    }

private:
    uint8_t m_Seed;
    alignas(Align) uint8_t m_Bytes[Bytes];
};

// Makes components of four kinds (small, middling, larger than the slabs take, over-aligned)
// on `objects`, frees every other one, makes as many again and checks every one left.
bool ChurnComponents(Scene& scene, int objects) {
    std::vector<Stamped*> live;
    auto make = [&](SceneObject* o, int i) {
        const auto seed = static_cast<uint8_t>(i);
        live.push_back(o->AddComponent<Payload<8>>(seed));
        live.push_back(o->AddComponent<Payload<500>>(seed));
        live.push_back(o->AddComponent<Payload<3000>>(seed));
        live.push_back(o->AddComponent<Payload<40, 64>>(seed));
    };
    std::vector<SceneObject*> owners;
    for (int i = 0; i < objects; ++i) {
        owners.push_back(scene.CreateObject("o"));
        make(owners.back(), i);
    }
    std::vector<Stamped*> kept;
    for (size_t i = 0; i < live.size(); ++i) {
        if (i % 2) scene.DestroyImmediate(live[i]);
        else kept.push_back(live[i]);
    }
    live = std::move(kept);
    for (int i = 0; i < objects; ++i) make(owners[i], i + 7);
    for (const Stamped* c : live)
        if (!c->Intact()) return false;
    for (SceneObject* o : owners) scene.DestroyImmediate(o);
    return true;
}

class ComponentMemoryTest : public EngineTest {};

TEST_F(ComponentMemoryTest, FreedBlocksAreReusedWithoutOverlapOrMisalignment) {
    EXPECT_TRUE(ChurnComponents(scene(), 200));
    // A second round takes the blocks the first one freed.
    EXPECT_TRUE(ChurnComponents(scene(), 200));
}

TEST_F(ComponentMemoryTest, EnginesOnSeveralThreadsShareTheSlabs) {
    std::vector<int> ok(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < ok.size(); ++t)
        threads.emplace_back([&, t] {
            velmor::test::TempDir own;
            Engine e(velmor::test::TestEngineOptions(own));
            ok[t] = ChurnComponents(e.GetScene(), 100) && ChurnComponents(e.GetScene(), 100);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
}

} // namespace
