/*
 * Checks how a bundle name is turned into a manifest path, with each of the three bundle sources,
 * and that loads of a name that can't be resolved queue nothing and call nothing back.
 */
#include "ResourceFixture.h"

using namespace velmor;
using namespace velmor::test;

namespace {
class RealAssetPath : public ResourceTest {};
} // namespace

TEST_P(RealAssetPath, ResolvesNamesAsTheManifestLists) {
    // Two entries end in "main.bndl", so "Main.BNDL" shows that the earlier one wins.
    Publish({{"ui/main.bndl", {}, {}}, {"other/main.bndl", {}, {}}, {"lua/lua_core.bndl", {}, {}}, {"top.bndl", {}, {}}});
    ASSERT_TRUE(Init());
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"AppAssets", "AppAssets"},
        {"appassets", std::nullopt},            // not the manifest's name: resolved like any other
        {"UI/Main", "ui/main.bndl"},            // folder part: no manifest lookup
        {"Not/There", "not/there.bndl"},
        {"Main.BNDL", "ui/main.bndl"},          // the first entry whose file name matches
        {"lua_core", "lua/lua_core.bndl"},
        {"top", "top.bndl"},
        {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so an error line left by an earlier name can't satisfy the check
        // below.
        engine().Log().ClearHistory();
        EXPECT_EQ(rm->GetRealAssetPath(c.name), c.path);
        if (!c.path) {
            std::string lowered = c.name;
            // tolower needs the unsigned cast: a negative char would be undefined.
            for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(LoggedLine(platform::LogType::Error, "GetRealAssetPath Error:>>" + lowered + ".bndl"));
        }
    }
    int called = 0;
    rm->LoadAssetBundle("missing", [&](const platform::BundlePtr&) { ++called; });
    rm->LoadPrefab("missing", "X", [&](const ResourceManager::LoadedObjects&) { ++called; });
    EXPECT_TRUE(rm->m_LoadRequests.empty());
    // A few frames are run because a callback could come later, not within the call.
    engine().StepFrames(3);
    EXPECT_EQ(called, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, RealAssetPath,
                         ::testing::Values(BundleSource::File, BundleSource::Jar, BundleSource::Http), SourceName);
