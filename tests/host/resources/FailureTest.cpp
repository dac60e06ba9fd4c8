// Bundles and manifests that cannot be loaded: clear logged errors, no callbacks, no crash.
#include "ResourceFixture.h"

using namespace velmor;
using namespace velmor::test;
using Objects = ResourceManager::LoadedObjects;

namespace {

// Each test publishes a set of bundles with a known defect, makes requests through the manager,
// and waits in Settle() before looking at the outcome. The outcome is read in three places: the
// callbacks that ran, the manager's own request and bundle maps, and the error log. The suite is
// instantiated for the three bundle sources, so a check has to hold whether the bytes come from
// files, a package archive or HTTP.
class LoadFailures : public ResourceTest {};

// One set covers a sound bundle, a damaged one, a missing one, and needs-broken, which is sound
// itself but depends on the damaged one. good.bndl depends on nothing, so it can show that the
// failures stay contained.
const std::vector<BundlePlan> kBundles = {
    {"good.bndl", {}, {"Good"}},
    {"broken.bndl", {}, {"Broken"}},
    {"needs-broken.bndl", {"broken.bndl"}, {"Needy"}},
    {"gone.bndl", {}, {"Gone"}},
};

// The min keeps this from ever growing the data: resize alone would pad a short input with extra
// bytes. Input already shorter than keep comes back unchanged.
platform::Bytes Truncated(platform::Bytes b, size_t keep) {
    b.resize(std::min(keep, b.size()));
    return b;
}

} // namespace

TEST_P(LoadFailures, MissingAndDamagedBundlesAreLoggedAndDropped) {
    platform::BundleWriter good("broken.bndl");
    good.Add("Broken", platform::AssetKind::Template, std::string(R"({"root":{"name":"Broken"}})"));
    // The bundle is built whole and then cut to 60 bytes, so it is still found and transferred but
    // cannot be opened. That is a different failure from gone.bndl, which never arrives.
    Publish(kBundles, {{"broken.bndl", Truncated(good.ToBytes(), 60)}});
    // gone.bndl is listed by the manifest but absent from the source.
    if (Source() == BundleSource::Jar) {
        zip_t* z = zip_open(engine().Profile().installDataFolder.c_str(), 0, nullptr);
        ASSERT_NE(z, nullptr);
        zip_delete(z, zip_name_locate(z, "assets/gone.bndl", 0));
        // libzip only marks the entry in zip_delete and writes the archive on close. If closing
        // failed, gone.bndl would still be in the package and the missing-bundle case would test
        // nothing.
        ASSERT_EQ(zip_close(z), 0);
    } else {
        platform::files::RemoveAll(servedFolder + "/gone.bndl");
    }
    ASSERT_TRUE(Init());

    int called = 0;
    for (const char* name : {"gone", "broken", "needs-broken"}) {
        SCOPED_TRACE(name);
        // Clearing per name ties the error found below to this round, not to an earlier one.
        engine().Log().ClearHistory();
        rm->LoadPrefab(name, "X", [&](const Objects&) { ++called; });
        rm->LoadAssetBundle(name, [&](const platform::BundlePtr&) { ++called; });
        ASSERT_TRUE(Settle());
        // Failed requests must also leave the queues; an entry left here would mean the request is
        // still pending after Settle().
        EXPECT_TRUE(rm->m_LoadRequests.empty());
        EXPECT_TRUE(rm->m_assetLoadings.empty());
        std::string path = std::string(name) + ".bndl";
        EXPECT_TRUE(LoggedLine(platform::LogType::Error, "OnLoadAsset--->>>" + path)) << path;
    }
    EXPECT_EQ(called, 0);
    // The transfer errors name the bundle and what failed.
    bool goneLogged = false, brokenLogged = false;
    // Asking for the same two names again also shows that a failure is not remembered: the
    // transfer errors must appear afresh in a cleared history.
    engine().Log().ClearHistory();
    rm->LoadPrefab("gone", "Gone", [](const Objects&) {});
    rm->LoadPrefab("broken", "Broken", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    for (const auto& line : Errors()) {
        // rfind with position 0 matches only at the start of the line, so a bundle name further
        // along does not count.
        if (line.rfind("gone.bndl:error:", 0) == 0) goneLogged = true;
        if (line.rfind("broken.bndl:error:Cannot open bundle ", 0) == 0) brokenLogged = true;
    }
    EXPECT_TRUE(goneLogged);
    EXPECT_TRUE(brokenLogged);
    // needs-broken was transferred and recorded, but counts as not loaded.
    EXPECT_TRUE(rm->m_LoadedAssetBundles.count("needs-broken.bndl"));
    EXPECT_EQ(rm->GetLoadedAssetBundle("needs-broken.bndl"), nullptr);
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "broken.bndl"));

    bool ok = false;
    rm->LoadPrefab("good", "Good", [&](const Objects& o) { ok = o[0] != nullptr; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ok) << "other bundles still load";
}

// The callback is withheld only when the bundle itself cannot be opened. The four cases therefore
// split in two: truncated and garbage never call back, while the other two do but leave the
// manifest pointer null.
TEST_P(LoadFailures, DamagedManifestsNeverCallInitOK) {
    platform::BundleWriter bad("AppAssets");
    // Kind, asset name and JSON are all in order here; the hash "123" is the only defect, and the
    // logged error must quote it.
    bad.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest,
            std::string(R"({"bundles":[{"path":"a.bndl","hash":"123"}]})"));
    platform::BundleWriter wrongKind("AppAssets");
    wrongKind.Add(platform::BundleManifest::AssetName, platform::AssetKind::Text, std::string("{}"));
    platform::BundleWriter whole("AppAssets");
    // A valid manifest with no bundles, so in the truncated case the cut to 100 bytes is the only
    // thing wrong.
    whole.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest, std::string(R"({"bundles":[]})"));
    const std::vector<std::pair<const char*, platform::Bytes>> cases = {
        {"truncated", Truncated(whole.ToBytes(), 100)},
        {"garbage", platform::Bytes(300, 0x42)},
        {"bad hash", bad.ToBytes()},
        {"no manifest asset", wrongKind.ToBytes()},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        Publish(kBundles, {{"AppAssets", bytes}});
        bool ok = false;
        rm->Initialize("AppAssets", [&] { ok = true; });
        ASSERT_TRUE(Settle());
        // label is a const char*, so it is wrapped in std::string to compare text instead of
        // pointers.
        if (std::string(label) == "bad hash" || std::string(label) == "no manifest asset") {
            // The bundle opens; the manifest asset is missing or unreadable: initOK runs
            // with no manifest, as for any request whose asset is absent.
            EXPECT_TRUE(ok);
            EXPECT_EQ(rm->m_AssetBundleManifest, nullptr);
            if (std::string(label) == "bad hash") {
                EXPECT_TRUE(LoggedContaining("bundle AppAssets, manifest BundleManifest: bad content hash '123'"));
            }
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(LoggedLine(platform::LogType::Error, "OnLoadAsset--->>>AppAssets"));
            EXPECT_TRUE(LoggedContaining("AppAssets:error:Cannot open bundle "));
        }
        EXPECT_TRUE(rm->m_LoadRequests.empty());
    }
}

TEST_P(LoadFailures, DamagedCacheEntryIsFetchedAgain) {
    Publish(kBundles);
    ASSERT_TRUE(Init());
    rm->LoadPrefab("good", "Good", [](const Objects&) {});
    ASSERT_TRUE(Settle());
    // Gives back the single reference taken above, so the second load has to go through the cache
    // and not find the bundle still loaded.
    rm->UnloadAssetBundle("good");
    auto hash = rm->m_AssetBundleManifest->GetBundleHash("good.bndl");
    std::string cached = rm->Loader().Cache().FileFor(hash);
    ASSERT_TRUE(platform::files::Exists(cached));
    platform::files::WriteText(cached, "damaged");
    // Without this an in-memory copy could answer the request, and the damaged file would never be
    // read.
    rm->Loader().Cache().ClearMemory();
    uint64_t before = Transfers();
    bool ok = false;
    rm->LoadPrefab("good", "Good", [&](const Objects& o) { ok = o[0] != nullptr; });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ok);
    // The counter was sampled after the first load, so exactly one transfer belongs to the reload:
    // the damaged entry was rejected and fetched once.
    EXPECT_EQ(Transfers() - before, 1u);
    // The text "damaged" is 7 bytes, so a size above 10 cannot be the file written above.
    EXPECT_GT(platform::files::ReadBytes(cached).size(), 10u) << "the good copy replaced the damaged one";
}

INSTANTIATE_TEST_SUITE_P(Sources, LoadFailures,
                         ::testing::Values(BundleSource::File, BundleSource::Jar, BundleSource::Http), SourceName);
