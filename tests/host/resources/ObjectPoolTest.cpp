// Object pools: scene-object pools made from a template, plain-object pools, their log lines.
#include <gtest/gtest.h>

#include <memory>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/ObjectPoolManager.h"
#include "support/AppFixture.h"

namespace velmor {
namespace {

using platform::LogType;
using platform::SceneObject;

// Gives each test a new application with a pool manager and one "Bullet" template. The
// "GameManager" object is made before the manager is added, and the pool root is expected to hang
// under it.
class ObjectPoolTest : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        managers = scene().CreateObject("GameManager");
        // This offset tells the root's local place from its world place: a root put at the world's
        // origin and then parented with that place kept would read (-5, -6, 0), not zero.
        managers->SetLocalPosition({5, 6, 0});
        AppFacade::Instance().AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
        pools = AppFacade::Instance().GetManager<ObjectPoolManager>(ManagerName::ObjectPool);
        ASSERT_NE(pools, nullptr);
        bullet = std::make_shared<platform::ObjectTemplate>(
            nlohmann::json::parse(R"({"root":{"name":"Bullet","position":[1,2,0]}})"), nullptr, "");
    }
    std::vector<std::string> Warnings() { return Logged(LogType::Warning); }
    std::vector<std::string> Errors() { return Logged(LogType::Error); }

    SceneObject* managers = nullptr;
    ObjectPoolManager* pools = nullptr;
    std::shared_ptr<platform::ObjectTemplate> bullet;
};

TEST_F(ObjectPoolTest, APoolMakesItsCopiesOnceAndHandsThemOutLastInFirstOut) {
    // Initial size 3 and maxSize 10 differ, so the checks below can tell which of the two limits
    // what.
    auto pool = pools->CreatePool("bullets", 3, 10, bullet);
    SceneObject* root = pools->PoolRootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "ObjectPool");
    EXPECT_EQ(root->Parent(), managers);
    EXPECT_EQ(root->LocalPosition(), platform::Vec3{});
    ASSERT_EQ(root->ChildCount(), 3u);
    for (SceneObject* copy : root->Children()) {
        EXPECT_EQ(copy->Name(), "Bullet");
        EXPECT_FALSE(copy->ActiveSelf());
        EXPECT_EQ(copy->LocalPosition(), (platform::Vec3{1, 2, 0})) << "local placement kept under the root";
    }
    EXPECT_EQ(pools->GetPool("bullets"), pool.get());

    std::vector<SceneObject*> got;
    for (int i = 0; i < 3; ++i) got.push_back(pools->Get("bullets"));
    EXPECT_EQ(got[0], root->Child(2)) << "the last one added comes first";
    for (SceneObject* go : got) {
        ASSERT_NE(go, nullptr);
        EXPECT_TRUE(go->ActiveSelf());
        EXPECT_EQ(go->Parent(), root) << "it stays under the root until moved";
    }
    // A fourth request on three copies gives null and two warnings, even though 10 would leave
    // room for more.
    EXPECT_EQ(pools->Get("bullets"), nullptr);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"No object available & cannot grow pool: bullets",
                                                    "No object available in pool. Consider setting fixedSize to false.: bullets"}));
    EXPECT_EQ(root->ChildCount(), 3u) << "the pool never grows";

    // Giving back more than were made keeps them all: maxSize limits nothing.
    for (SceneObject* go : got) go->SetParent(nullptr);
    // Three taken copies and 12 new ones make 15 returned, five over maxSize. The three were moved
    // out of the root, so the 15 children counted below show that Release parents whatever it
    // takes back.
    for (int i = 0; i < 12; ++i) got.push_back(bullet->Instantiate(scene()));
    for (SceneObject* go : got) pools->Release("bullets", go);
    EXPECT_EQ(pool->AvailableCount(), 15u);
    EXPECT_EQ(root->ChildCount(), 15u);
    EXPECT_FALSE(got.back()->ActiveSelf());
    EXPECT_EQ(pools->Get("bullets"), got.back());
}

TEST_F(ObjectPoolTest, SizesBelowOneMakeAnEmptyPool) {
    // The size is stored as given, -3 included, but makes no copies. The second pass puts its pool
    // under the name the first one used.
    for (int size : {0, -3}) {
        SCOPED_TRACE(size);
        auto pool = pools->CreatePool("empty", size, 10, bullet);
        EXPECT_EQ(pool->AvailableCount(), 0u);
        EXPECT_EQ(pool->poolSize, size);
        EXPECT_EQ(pools->Get("empty"), nullptr);
    }
}

TEST_F(ObjectPoolTest, MistakesAreLogLines) {
    auto pool = pools->CreatePool("bullets", 1, 1, bullet);
    SceneObject* stray = scene().CreateObject("stray");
    EXPECT_EQ(pools->Get("missiles"), nullptr);
    pools->Release("missiles", stray);
    // Called on the pool itself, which checks the name it is given against its own. The refused
    // object is neither counted nor moved under the root, so the one idle copy stays the only one.
    pool->ReturnObjectToPool("Bullets", stray); // names compare exactly
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Invalid pool name specified: missiles",
                                                  "Trying to add object to incorrect pool bullets "}));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"No pool available with name: missiles"}));
    EXPECT_EQ(pool->AvailableCount(), 1u);
    EXPECT_EQ(stray->Parent(), nullptr);
}

TEST_F(ObjectPoolTest, AReplacedPoolLeavesItsIdleObjectsAndADestroyedRootIsMadeAgain) {
    auto first = pools->CreatePool("bullets", 2, 2, bullet);
    // Replacing the pool destroys nothing: two idle copies of the first and one of the second make
    // the three children expected under the shared root.
    auto second = pools->CreatePool("bullets", 1, 1, bullet);
    EXPECT_EQ(pools->GetPool("bullets"), second.get());
    EXPECT_EQ(pools->PoolRootObject()->ChildCount(), 3u);
    EXPECT_NE(first->NextAvailableObject(), nullptr) << "whoever kept the old pool can still use it";

    scene().DestroyImmediate(pools->PoolRootObject());
    SceneObject* root = pools->PoolRootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ChildCount(), 0u);
    // The pool still exists, but the copy it held was destroyed with the root, so it must give
    // null and not a dead object.
    EXPECT_EQ(second->NextAvailableObject(), nullptr) << "its idle objects went with the old root";
}

TEST_F(ObjectPoolTest, PlainPools) {
    struct Item {
        int id;
    };
    using Handle = std::shared_ptr<Item>;
    std::vector<std::string> hooks;
    // Both hooks hold `hooks` by reference, so no Get or Release on this pool may run after the
    // test body ends.
    auto pool = pools->CreatePool<Handle>(
        "items", [&](const Handle& h) { hooks.push_back("get " + std::to_string(h->id)); },
        [&](const Handle& h) { hooks.push_back("release " + std::to_string(h->id)); });
    EXPECT_EQ(pools->Get<Handle>("items"), nullptr) << "an empty pool makes nothing";
    EXPECT_TRUE(hooks.empty());

    auto one = std::make_shared<Item>(Item{1});
    pools->Release<Handle>("items", one);
    // The second release of the same handle is reported but goes on: the hook runs again and the
    // handle is stored again. Inactive is then 2 and active is 0 - 2 = -2.
    pools->Release<Handle>("items", one);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Internal error. Trying to destroy object that is already released to pool."}));
    EXPECT_EQ(pool->countInactive(), 2) << "held twice all the same";
    EXPECT_EQ(pool->countAll(), 0) << "Get and Release leave the total alone";
    EXPECT_EQ(pool->countActive(), -2);
    EXPECT_EQ(pools->Get<Handle>("items"), one);
    EXPECT_EQ(hooks, (std::vector<std::string>{"release 1", "release 1", "get 1"}));

    // By name and element type.
    EXPECT_EQ(pools->GetPool<Handle>("items"), pool);
    // Same name, other element type: not found, so Get warns and Release logs an error, just as
    // for an unknown name.
    EXPECT_EQ(pools->GetPool<int*>("items"), nullptr);
    EXPECT_EQ(pools->Get<int*>("items"), nullptr);
    pools->Release<int*>("items", nullptr);
    EXPECT_EQ(Errors().back(), "Invalid pool name specified: items");
    EXPECT_EQ(Warnings().back(), "No pool available with name: items");
    EXPECT_EQ(pools->GetPool("items"), nullptr) << "plain pools are apart from scene-object pools";
}

} // namespace
} // namespace velmor
