// Bundle loading, asset requests and reference counting over every bundle source.
#include "ResourceFixture.h"

#include "platform/assets/ObjectTemplate.h"

#include <algorithm>

using namespace velmor;
using namespace velmor::test;
using platform::AssetPtr;
using Objects = ResourceManager::LoadedObjects;

namespace {

std::vector<std::string> NamesOf(const Objects& objs) {
    std::vector<std::string> out;
    for (auto& o : objs) out.push_back(o ? o->Name() : "<none>");
    return out;
}

// Each entry holds a bundle path, its direct dependencies and its asset names. The expected counts
// in the tests are worked out from these edges: a, b and c all reach common/d, e has two
// dependencies of its own, and solo has none, so its load starts without waiting for another
// bundle. Adding an edge changes the expected counts of the bundles above and below it.
const std::vector<BundlePlan> kGraph = {
    {"ui/a.bndl", {"common/d.bndl"}, {"APanel", "AItem"}},
    {"ui/b.bndl", {"common/d.bndl"}, {"BPanel"}},
    {"ui/c.bndl", {"ui/a.bndl"}, {"CPanel"}}, // c -> a -> d: d is an indirect dependency of c
    {"common/d.bndl", {}, {"DShared"}},
    {"solo.bndl", {}, {"Solo"}},
    {"ui/e.bndl", {"common/d1.bndl", "common/d2.bndl"}, {"EPanel"}},
    {"common/d1.bndl", {}, {"D1"}},
    {"common/d2.bndl", {}, {"D2"}},
};

class BundleLoading : public ResourceTest {
protected:
    // The graph is published before Init because Init is what loads the manifest describing it. A
    // fatal failure here keeps the test body from running, so the bodies can use the manifest
    // without checking it first.
    void SetUp() override {
        Publish(kGraph);
        ASSERT_TRUE(Init());
    }
};

} // namespace

TEST_P(BundleLoading, ManifestArrivesWithOneReference) {
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"AppAssets", 1}}));
    ASSERT_TRUE(rm->m_AssetBundleManifest);
    EXPECT_EQ(rm->m_AllManifest.size(), kGraph.size());
    EXPECT_TRUE(rm->m_Dependencies.empty());
    // Gives back the one reference Init left on AppAssets, which takes its record out of the
    // counts. The manager keeps its manifest pointer, and later tests rely on that to go on
    // loading after this call.
    rm->UnloadMainfest();
    EXPECT_EQ(Counts(), (std::map<std::string, int>{}));
    EXPECT_FALSE(rm->m_AssetBundleManifest->IsDestroyed()) << "the manifest stays usable";
}

TEST_P(BundleLoading, ThreeRequestsShareOneTransferAndTakeThreeReferences) {
    // Init has already run by now, so the test compares differences from this value and not
    // totals.
    uint64_t before = Transfers();
    std::vector<std::string> order;
    // The callbacks run during Settle, after the loop has ended, so i is captured by value while
    // order is shared by reference.
    for (int i = 0; i < 3; ++i)
        rm->LoadPrefab("solo", "Solo", [&, i](const Objects& objs) {
            order.push_back(std::to_string(i) + ":" + NamesOf(objs)[0]);
        });
    // The bundle has no dependencies, so its transfer began inside the first call.
    EXPECT_EQ(rm->m_LoadRequests.at("solo.bndl")->size(), 3u);
    EXPECT_EQ(rm->m_assetLoadings, (std::set<std::string>{"solo.bndl"}));
    // No record exists until the transfer has ended. An absent record is not the same as a count
    // of 0, which a loaded bundle can have.
    EXPECT_EQ(Count("solo.bndl"), std::nullopt);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(order, (std::vector<std::string>{"0:Solo", "1:Solo", "2:Solo"}));
    // The record starts at 1, the asset route takes that initial reference back, and each served
    // request then adds one: 1 - 1 + 3 = 3, not 4.
    EXPECT_EQ(Count("solo.bndl"), 3);
    EXPECT_EQ(Transfers() - before, 1u);
    // With the HTTP source the server's own request count confirms the single transfer
    // independently of Transfers().
    if (Source() == BundleSource::Http) {
        EXPECT_EQ(server.Requests("/solo.bndl"), 1);
    }

    // Loaded at 3: one more request makes 4; a default give-back leaves 3.
    rm->LoadPrefab("solo", "Solo", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count("solo.bndl"), 4);
    rm->UnloadAssetBundle("solo");
    EXPECT_EQ(Count("solo.bndl"), 3);
    EXPECT_EQ(Transfers() - before, 1u);
}

TEST_P(BundleLoading, MissingAssetIsNoneAndStillCounts) {
    Objects got;
    rm->LoadPrefab("ui/a", std::vector<std::string>{"AItem", "Nope", "APanel"}, [&](const Objects& o) { got = o; });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(NamesOf(got), (std::vector<std::string>{"AItem", "<none>", "APanel"}));
    // References are taken per request, not per asset name: three names, one of them missing,
    // still add just one.
    EXPECT_EQ(Count("ui/a.bndl"), 1);
    EXPECT_EQ(Count("common/d.bndl"), 1) << "d was loaded on a's behalf";
}

TEST_P(BundleLoading, CallbackJoiningTheListBeingServedIsServedInTheSamePass) {
    std::vector<std::string> order;
    bool joined = false;
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) {
        order.push_back("first");
        // This request finds solo's list still pending and joins its end, so the list grows while
        // it is being served. The serving loop therefore can't fix the number of entries before it
        // starts.
        rm->LoadPrefab("solo", "Solo", [&](const Objects&) {
            order.push_back("joined");
            joined = true;
        });
        EXPECT_FALSE(joined) << "appended, not served inside the callback";
    });
    // Queued before any callback runs, so it stands ahead of the request made inside the first
    // callback.
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { order.push_back("second"); });
    // Stepping stops at the first step that leaves order non-empty, where Settle would run on. An
    // entry served in a later step would be missing from the comparison below, which is how the
    // test proves that one pass served all three.
    ASSERT_TRUE(engine().StepUntilReal([&] { return !order.empty(); }, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "joined"})) << "all in the same pass";
    EXPECT_TRUE(rm->m_LoadRequests.empty());
    EXPECT_EQ(Count("solo.bndl"), 3);
}

TEST_P(BundleLoading, SharedDependencyIsUnloadedOnlyAfterBothParents) {
    rm->LoadPrefab("ui/a", "APanel", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count("ui/a.bndl"), 1);
    EXPECT_EQ(Count("common/d.bndl"), 1);
    EXPECT_EQ(rm->m_Dependencies.at("ui/a.bndl"), (std::vector<std::string>{"common/d.bndl"}));

    rm->LoadPrefab("ui/b", "BPanel", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count("ui/b.bndl"), 1);
    EXPECT_EQ(Count("common/d.bndl"), 2) << "b took a reference on the loaded d";

    // a drops from 1 to 0 and is unloaded, and its recorded dependency list then gives one
    // reference back on d: 2 becomes 1, so b still has its dependency.
    rm->UnloadAssetBundle("ui/a");
    EXPECT_EQ(Count("ui/a.bndl"), std::nullopt);
    EXPECT_EQ(Count("common/d.bndl"), 1);
    // The dependency entry goes together with the bundle. If it stayed behind, a later unload
    // could give the same references back twice.
    EXPECT_FALSE(rm->m_Dependencies.count("ui/a.bndl"));

    rm->UnloadAssetBundle("ui/b");
    EXPECT_EQ(Count("ui/b.bndl"), std::nullopt);
    EXPECT_EQ(Count("common/d.bndl"), std::nullopt);
    EXPECT_TRUE(rm->m_Dependencies.empty());
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"AppAssets", 1}}));
}

TEST_P(BundleLoading, IndirectDependenciesAreCountedOncePerBundleAbove) {
    rm->LoadPrefab("ui/c", "CPanel", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    // c's list is {a, d} in manifest order: a is loaded for c (its 1), a loads d for
    // itself (d's 1), then c takes one more on the loaded d.
    EXPECT_EQ(rm->m_Dependencies.at("ui/c.bndl"), (std::vector<std::string>{"ui/a.bndl", "common/d.bndl"}));
    EXPECT_EQ(Count("ui/c.bndl"), 1);
    EXPECT_EQ(Count("ui/a.bndl"), 1);
    EXPECT_EQ(Count("common/d.bndl"), 2);
    // Only c is given back, and the rest follows from the recorded lists. c releases a and d, and
    // a, now at 0, releases d as well, so d goes 2, 1, 0. Counting d only once while loading would
    // leave this chain one reference short.
    rm->UnloadAssetBundle("ui/c");
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"AppAssets", 1}})) << "each level gave its reference back";
    EXPECT_TRUE(rm->m_Dependencies.empty());
}

TEST_P(BundleLoading, DependenciesLoadOneAfterTheOtherThenTheBundle) {
    std::vector<std::string> begun;
    rm->SetTraceListener([&](const std::string& line) {
        // The prefix is 19 characters long, so the path runs from index 19 to the next space. In
        // "OnLoadAssetBundle: ui/e.bndl begin ..." that space is at 28, which gives the 9
        // characters "ui/e.bndl".
        if (line.rfind("OnLoadAssetBundle: ", 0) == 0 && line.find(" begin ") != std::string::npos)
            begun.push_back(line.substr(19, line.find(' ', 19) - 19));
        // The check runs inside the listener because it concerns the moment d2 begins. After
        // Settle both counts are 1 whichever order the loads took.
        if (line.rfind("OnLoadAssetBundle: common/d2.bndl begin", 0) == 0) {
            EXPECT_EQ(Count("common/d1.bndl"), 1) << "d1 recorded before d2's load starts";
        }
    });
    rm->LoadPrefab("ui/e", "EPanel", [](const Objects&) {});
    // Only d1 is in flight when the call returns. Had the dependencies been started side by side,
    // d2 would be in the set too.
    EXPECT_EQ(rm->m_assetLoadings, (std::set<std::string>{"common/d1.bndl"}));
    ASSERT_TRUE(Settle());
    // e comes first because its begin line is traced before it goes through its dependencies,
    // although its own record is made after theirs.
    EXPECT_EQ(begun, (std::vector<std::string>{"ui/e.bndl", "common/d1.bndl", "common/d2.bndl"}));
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"AppAssets", 1}, {"common/d1.bndl", 1}, {"common/d2.bndl", 1},
                                                    {"ui/e.bndl", 1}}));
}

TEST_P(BundleLoading, BundleWaitsForADependencyInFlightForAnother) {
    rm->LoadPrefab("ui/a", "APanel", [](const Objects&) {});
    EXPECT_TRUE(rm->m_assetLoadings.count("common/d.bndl")) << "a started d";
    // d is still in flight for a, so b must neither start a second transfer nor go on without it.
    // It waits, then adds its reference to the record a's load made: 1 + 1 = 2.
    rm->LoadPrefab("ui/b", "BPanel", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(LoggedLine(platform::LogType::Log, "OnLoadAssetBundle: wait common/d.bndl"));
    EXPECT_EQ(Count("common/d.bndl"), 2) << "b took one reference once d arrived";
    EXPECT_EQ(Count("ui/a.bndl"), 1);
    EXPECT_EQ(Count("ui/b.bndl"), 1);
}

TEST_P(BundleLoading, BundleRequestsTakeNoReference) {
    std::vector<platform::Bundle*> got;
    // Unlike the asset route, this one leaves the load's initial reference in place and adds
    // nothing per request, so three requests end at 1, as a single one would.
    for (int i = 0; i < 3; ++i) rm->LoadAssetBundle("solo", [&](const platform::BundlePtr& b) { got.push_back(b.get()); });
    ASSERT_TRUE(Settle());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[2]);
    EXPECT_EQ(Count("solo.bndl"), 1) << "the initial 1 of the load stays";
    rm->LoadAssetBundle("solo", [&](const platform::BundlePtr& b) { got.push_back(b.get()); });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(Count("solo.bndl"), 1) << "a loaded bundle's count does not change";
}

TEST_P(BundleLoading, BundleRequestInAnAssetListIsServedTheBundleWay) {
    std::vector<std::string> order;
    // The request that opens the list decides how the whole list is served. Here that is an asset
    // request, so the bundle request in the middle is answered in its turn but adds nothing: 1 - 1
    // + 1 + 0 + 1 = 2.
    rm->LoadPrefab("solo", "Solo", [&](const Objects& o) { order.push_back("asset " + NamesOf(o)[0]); });
    rm->LoadAssetBundle("solo", [&](const platform::BundlePtr& b) { order.push_back("bundle " + b->Path()); });
    rm->LoadPrefab("solo", "Solo", [&](const Objects& o) { order.push_back("asset " + NamesOf(o)[0]); });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(order, (std::vector<std::string>{"asset Solo", "bundle solo.bndl", "asset Solo"}));
    EXPECT_EQ(Count("solo.bndl"), 2) << "only the asset requests took references";

    // The other way round: an asset request in a bundle-served list gets no native call.
    order.clear();
    // Here a bundle request opens the list. The asset request that joins it is passed over without
    // a callback and without a reference, so the count stays at the load's initial 1.
    rm->LoadAssetBundle("ui/b", [&](const platform::BundlePtr&) { order.push_back("bundle"); });
    rm->LoadPrefab("ui/b", "BPanel", [&](const Objects&) { order.push_back("asset"); });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(order, (std::vector<std::string>{"bundle"}));
    EXPECT_EQ(Count("ui/b.bndl"), 1);
}

TEST_P(BundleLoading, GiveBackToZeroWhileRequestsArePendingKeepsTheBundle) {
    rm->LoadPrefab("solo", "Solo", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count("solo.bndl"), 1);
    bool served = false;
    // A request list pending on a loaded bundle: the give-back inside the first callback
    // finds the list and leaves the bundle loaded; the next request adds to the count.
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) {
        // The serving request has already been counted when its callback runs: 1 + 1 = 2, and
        // giving back 2 leaves 0. Unloading at that point would take the bundle from the second
        // request, which is still in the list and brings the count back to 1.
        rm->UnloadAssetBundle("solo", false, 2);
        EXPECT_EQ(Count("solo.bndl"), 0);
    });
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { served = true; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(served);
    EXPECT_EQ(Count("solo.bndl"), 1);
    // 1 - 5 is below zero, so the unload has to trigger at zero or less, not at exactly zero.
    rm->UnloadAssetBundle("solo", true, 5);
    EXPECT_EQ(Count("solo.bndl"), std::nullopt) << "over-release unloads";
    rm->UnloadAssetBundle("solo");
    EXPECT_EQ(Count("solo.bndl"), std::nullopt) << "a give-back on a bundle that is not loaded does nothing";
}

TEST_P(BundleLoading, ThoroughUnloadDestroysLoadedObjects) {
    AssetPtr tpl;
    rm->LoadPrefab("solo", "Solo", [&](const Objects& o) { tpl = o[0]; });
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(tpl);
    rm->UnloadAssetBundle("solo", false);
    EXPECT_FALSE(tpl->IsDestroyed()) << "not thorough: objects stay";
    AssetPtr again;
    // The first unload removed the bundle, so it has to be loaded again: an unload of a bundle
    // that isn't loaded does nothing, and the thorough one would have no objects to destroy.
    rm->LoadPrefab("solo", "Solo", [&](const Objects& o) { again = o[0]; });
    ASSERT_TRUE(Settle());
    rm->UnloadAssetBundle("solo", true);
    EXPECT_TRUE(again->IsDestroyed());
}

TEST_P(BundleLoading, UnloadAllThenReloadTransfersAgain) {
    int64_t first = 0;
    // The bundle's record is already in place when the callback runs, so its instance id can be
    // read there and compared with the one after the reload.
    rm->LoadPrefab("ui/a", "APanel",
                   [&](const Objects&) { first = rm->m_LoadedAssetBundles.at("ui/a.bndl").m_AssetBundle->InstanceId(); });
    ASSERT_TRUE(Settle());
    // This has to come before UnloadAll. Once the manifest's reference is given back, UnloadAll no
    // longer finds AppAssets among the loaded bundles and can't destroy the manifest with it, so
    // the reload below works without another Init.
    rm->UnloadMainfest();
    rm->UnloadAll();
    EXPECT_TRUE(rm->m_LoadedAssetBundles.empty());
    EXPECT_TRUE(rm->m_Dependencies.empty());
    ASSERT_TRUE(rm->m_AssetBundleManifest);
    EXPECT_FALSE(rm->m_AssetBundleManifest->IsDestroyed());

    bool served = false;
    rm->LoadPrefab("ui/a", "APanel", [&](const Objects& o) { served = o[0] != nullptr; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(served);
    // AppAssets is absent because its reference was given back above and the reload uses the
    // manifest still held in memory.
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"common/d.bndl", 1}, {"ui/a.bndl", 1}}));
    EXPECT_NE(rm->m_LoadedAssetBundles.at("ui/a.bndl").m_AssetBundle->InstanceId(), first) << "opened anew";
}

TEST_P(BundleLoading, UnloadAllBeforeUnloadMainfestNeedsInitializeAgain) {
    rm->UnloadAll();
    EXPECT_TRUE(rm->m_AssetBundleManifest->IsDestroyed()) << "the manifest went with its bundle's objects";
    bool called = false;
    // With the manifest destroyed the load can't go ahead: it ends in a logged error and the
    // callback is not run. Settle still finishes, so the failed request doesn't hold up the
    // manager.
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { called = true; });
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(called);
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "OnLoadAsset--->>>solo.bndl"));
    // Init brings a new manifest, after which the same request succeeds.
    ASSERT_TRUE(Init());
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { called = true; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(called);
}

TEST_P(BundleLoading, UnloadAllWhileLoadingThenANewRequestLeavesOneReferencePerHolder) {
    rm->UnloadMainfest(); // the manifest stays usable, so loads go on after UnloadAll
    int dropped = 0, served = 0;
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { ++dropped; });
    ASSERT_EQ(rm->m_LoadRequests.count("solo.bndl"), 1u);
    rm->UnloadAll(); // the first routine's transfer is still in flight
    // This opens a new list under the same key while the first load is still running. That older
    // load must not serve the new list or add a reference of its own, or the count would end at 2
    // and the holder's single give-back would leave solo loaded.
    rm->LoadPrefab("solo", "Solo", [&](const Objects& o) { served += o[0] != nullptr; });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(Count("solo.bndl"), 1) << "one holder, one reference";
    rm->UnloadAssetBundle("solo");
    EXPECT_EQ(Counts(), (std::map<std::string, int>{})) << "the holder's give-back unloads it";
}

// UnloadAll while a bundle's dependency is in flight: what those transfers bring is dropped,
// so no bundle stays loaded without a holder, and the next request fetches both again and
// gives both back.
TEST_P(BundleLoading, UnloadAllWhileADependencyLoadsLeavesNothingWithoutAHolder) {
    rm->UnloadMainfest(); // the manifest stays usable, so loads go on after UnloadAll
    int dropped = 0;
    rm->LoadPrefab("ui/a", "APanel", [&](const Objects&) { ++dropped; });
    // Makes sure UnloadAll strikes in the middle of the chain, with d in flight and a still
    // waiting for it.
    ASSERT_TRUE(rm->m_assetLoadings.count("common/d.bndl"));
    rm->UnloadAll();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(Counts(), (std::map<std::string, int>{}));
    bool served = false;
    rm->LoadPrefab("ui/a", "APanel", [&](const Objects& o) { served = o[0] != nullptr; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(served);
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"common/d.bndl", 1}, {"ui/a.bndl", 1}}));
    rm->UnloadAssetBundle("ui/a");
    EXPECT_EQ(Counts(), (std::map<std::string, int>{})) << "the dependency goes back with it";
    // The dropped load ends without the error line a real failure writes, so that line stays a
    // sign of something having gone wrong.
    EXPECT_FALSE(LoggedContaining("OnLoadAsset--->>>")) << "an abandoned load is no failure";
}

TEST_P(BundleLoading, RequestWhileInFlightAsADependencyKeepsOneRecord) {
    rm->LoadPrefab("ui/a", "APanel", [](const Objects&) {});
    ASSERT_TRUE(rm->m_assetLoadings.count("common/d.bndl"));
    bool served = false;
    // d is now wanted twice, as a's dependency and in its own right, with one transfer under way.
    // Both must end up on the same record: a second record replacing the first would lose a's
    // reference, and a's unload would then give back one that was never counted.
    rm->LoadPrefab("common/d", "DShared", [&](const Objects& o) { served = o[0] != nullptr; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(served);
    EXPECT_EQ(Count("common/d.bndl"), 2) << "a's reference and the request's";
    EXPECT_EQ(Count("ui/a.bndl"), 1);
    EXPECT_TRUE(rm->m_assetLoadings.empty());
    // The direct give-back takes d from 2 to 1, and unloading a releases the other, so d goes only
    // when both holders have let go.
    rm->UnloadAssetBundle("common/d");
    rm->UnloadAssetBundle("ui/a");
    EXPECT_EQ(Counts(), (std::map<std::string, int>{{"AppAssets", 1}}));
}

TEST_P(BundleLoading, FailingCallbackLeavesNoPendingListAndTheRestIsServed) {
    int served = 0;
    // The exception has to be caught around each callback. If it escaped the serving loop, the
    // list would stay in m_LoadRequests and later requests for solo would join a list that is no
    // longer served.
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { throw std::runtime_error("script blew up"); });
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { ++served; });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(rm->m_LoadRequests.empty());
    EXPECT_TRUE(LoggedContaining("script blew up"));
    // The request whose callback threw keeps its reference, because it is counted before the
    // callback runs. Both requests count: 1 - 1 + 2 = 2.
    EXPECT_EQ(Count("solo.bndl"), 2);
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { ++served; });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(served, 2) << "later requests are not stuck behind a dead list";
}

TEST_P(BundleLoading, UnloadAllInsideACallbackDropsTheRestOfTheList) {
    int served = 0;
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) {
        ++served;
        // Removes the list that is being served at this moment, so the serving code must notice on
        // return that its list is gone and stop. The manifest was never given back in this test
        // and is destroyed too, which is why the request below can't be served.
        rm->UnloadAll();
        rm->LoadPrefab("solo", "Solo", [&](const Objects&) { ++served; }); // a new list, needs Initialize
    });
    rm->LoadPrefab("solo", "Solo", [&](const Objects&) { ++served; });
    ASSERT_TRUE(Settle());
    // 1 covers both cases: the second queued request was dropped with its list, and the nested one
    // failed for want of a manifest. Either callback running would make it 2.
    EXPECT_EQ(served, 1) << "dropped without callbacks";
}

TEST_P(BundleLoading, TraceAndLogLinesTellTheStory) {
    std::vector<std::string> trace;
    rm->SetTraceListener([&](const std::string& line) { trace.push_back(line); });
    // The history is cleared and the listener set only after Init, so the manifest's own loading
    // lines can't satisfy the checks below.
    engine().Log().ClearHistory();
    rm->LoadPrefab("solo", "Solo", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    rm->LoadPrefab("ui/b", "BPanel", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    rm->LoadPrefab("ui/a", "APanel", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    rm->UnloadAssetBundle("solo", false, 1);
    rm->UnloadAssetBundle("ui/a", false, 1);
    // Giving back 0 changes nothing: b stays at 1 and only the lines reporting its count are
    // written.
    rm->UnloadAssetBundle("ui/b", false, 0);
    // The comparison is exact, so order, spelling and the double space before decCount all matter.
    // For each loaded bundle the lines show the initial 1 taken back to 0 before its request is
    // counted. b loads d itself, so d starts at 1; a finds d loaded, so there is no second begin
    // line, just the rise to 2. Unloading a later takes d back to 1, and d stays loaded for b.
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "void LoadAsset<T> m_LoadRequests.Add solo.bndl",
                         "OnLoadAssetBundle: solo.bndl begin <<<<<<<<<<<<<<<<",
                         "AssetBundleInfo RefrencedCount init solo.bndl : 1",
                         "IEnumerator OnLoadAsset RefrencedCount after ab solo.bndl : 0, preCount: -1",
                         "void LoadAsset<T> m_LoadRequests.Add ui/b.bndl",
                         "OnLoadAssetBundle: ui/b.bndl begin <<<<<<<<<<<<<<<<",
                         "OnLoadAssetBundle: common/d.bndl begin <<<<<<<<<<<<<<<<",
                         "AssetBundleInfo RefrencedCount init common/d.bndl : 1",
                         "AssetBundleInfo RefrencedCount init ui/b.bndl : 1",
                         "IEnumerator OnLoadAsset RefrencedCount after ab ui/b.bndl : 0, preCount: -1",
                         "void LoadAsset<T> m_LoadRequests.Add ui/a.bndl",
                         "OnLoadAssetBundle: ui/a.bndl begin <<<<<<<<<<<<<<<<",
                         "IEnumerator OnLoadAssetBundle RefrencedCount inc dep common/d.bndl in ab ui/a.bndl : 2",
                         "AssetBundleInfo RefrencedCount init ui/a.bndl : 1",
                         "IEnumerator OnLoadAsset RefrencedCount after ab ui/a.bndl : 0, preCount: -1",
                         "UnloadAssetBundleInternal RefrencedCount after solo.bndl : 0,  decCount: 1",
                         "solo.bndl has been unloaded successfully",
                         "UnloadAssetBundleInternal RefrencedCount after ui/a.bndl : 0,  decCount: 1",
                         "ui/a.bndl has been unloaded successfully",
                         "UnloadAssetBundleInternal RefrencedCount after common/d.bndl : 1,  decCount: 1",
                         "common/d.bndl m_ReferencedCount ***********************************************************************: 1",
                         "UnloadAssetBundleInternal RefrencedCount after ui/b.bndl : 1,  decCount: 0",
                         "ui/b.bndl m_ReferencedCount ***********************************************************************: 1",
                     }));
    std::vector<std::string> info = Logged(platform::LogType::Log);
    const std::vector<std::string> expected = {
        "OnLoadAssetBundle: solo.bndl end >>>>>>>>>>>>>>>",
        "OnLoadAssetBundle: m_assetLoadings.Remove solo.bndl",
        "OnLoadAssetBundle: m_assetLoadings.Add common/d.bndl in ab ui/b.bndl",
        "OnLoadAssetBundle: common/d.bndl end >>>>>>>>>>>>>>>",
        "OnLoadAssetBundle: m_assetLoadings.Remove common/d.bndl",
        "OnLoadAssetBundle: ui/b.bndl end >>>>>>>>>>>>>>>",
        "OnLoadAssetBundle: m_assetLoadings.Remove ui/b.bndl",
    };
    // Only the presence of each line is checked, not its place or how often it occurs, so other
    // log lines may come in between.
    for (const auto& line : expected) EXPECT_NE(std::find(info.begin(), info.end(), line), info.end()) << line;
}

// Runs each test once per source. The expectations about loads still in flight right after a
// request therefore apply to local files as much as to HTTP: no source may complete a load inside
// the LoadPrefab call.
INSTANTIATE_TEST_SUITE_P(Sources, BundleLoading,
                         ::testing::Values(BundleSource::File, BundleSource::Jar, BundleSource::Http), SourceName);
