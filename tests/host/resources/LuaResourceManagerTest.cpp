// Velmor.ResourceManager as the scripts see it.
#include "ResourceFixture.h"

#include "host/bind/Bindings.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Registry.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/ImageCodec.h"
#include "platform/ui/Image.h"

using namespace velmor;
using namespace velmor::test;
using platform::lua::LuaValue;

namespace {

// Runs Lua snippets against the resource manager and checks the outcome from both sides: strings
// the scripts collect, and bundle counts read in C++. Set-up publishes the bundles, opens a new
// Lua state, binds the types into it and hands the manager over as the global rm. A script has to
// call Initialize, and the test has to Settle, before loads are made; another Settle lets their
// callbacks run. LuaUnload builds on this with an art bundle and an image component, to see which
// objects outlive an unload.
class LuaResourceManager : public ResourceTest {
protected:
    std::unique_ptr<platform::lua::LuaState> lua;
    void SetUp() override {
        // Publish comes first because it starts the application and sets rm, which is handed to
        // Lua below.
        Publish({{"solo.bndl", {}, {"Solo", "Other"}}});
        lua = std::make_unique<platform::lua::LuaState>();
        platform::lua::Registry r(*lua);
        BindResourceManager(r);
        lua->SetGlobal("rm", LuaValue::Object(rm));
    }
    void TearDown() override {
        // The state holds values that refer to the manager, so it closes before the base class
        // drops the application.
        lua.reset();
        ResourceTest::TearDown();
    }
    // Reads the first returned value without a check, so the code passed in has to return
    // something.
    std::string Run(const std::string& code) { return lua->DoString(code)[0].ToDisplayString(); }
};

} // namespace

TEST_P(LuaResourceManager, ScriptsLoadAndGiveBackThroughEveryCallForm) {
    lua->DoString(R"(
        log = {}
        local function add(s) log[#log + 1] = s end
        rm:Initialize("AppAssets", function() add("init") end)
    )");
    ASSERT_TRUE(Settle());
    // The log is a global and carries over from the first chunk; add was local to that chunk and
    // is defined again.
    lua->DoString(R"(
        local function add(s) log[#log + 1] = s end
        rm:LoadPrefab("solo", "Solo", function(objs) add("one:" .. #objs .. ":" .. tostring(objs[1])) end)
        rm:LoadPrefab("solo", {"Other", "Solo"}, function(objs) add("many:" .. #objs .. ":" .. tostring(objs[1])) end)
        rm:LoadAssetBundle("solo")
        rm:LoadAssetBundle("solo", nil, function(objs) add("bundle:" .. type(objs) .. ":" .. #objs) end)
        rm:LoadSprite("solo", "Solo", function(s) add("sprite:" .. tostring(s)) end)
    )");
    ASSERT_TRUE(Settle());
    // Five loads leave four entries after init, since the first LoadAssetBundle has no callback.
    // The "many" entry follows the order of the names asked for, Other first, and a template asked
    // for as a sprite arrives as nil.
    EXPECT_EQ(Run("return table.concat(log, '|')"),
              "init|one:1:Solo (ObjectTemplate)|many:2:Other (ObjectTemplate)|bundle:table:0|sprite:nil");
    // The request for two names counts once, and the sprite request counts although it gave nil: 1
    // + 1 + 1 = 3.
    EXPECT_EQ(Count("solo.bndl"), 3) << "three asset requests; the bundle requests took none";
    lua->DoString(R"(rm:UnloadAssetBundle("solo"))");
    EXPECT_EQ(Count("solo.bndl"), 2) << "one reference by default";
    lua->DoString(R"(rm:UnloadAssetBundle("solo", true, 2))");
    // Giving back 2 of 2 removes the record itself, so Count finds none rather than 0.
    EXPECT_EQ(Count("solo.bndl"), std::nullopt);
    lua->DoString("rm:UnloadMainfest() rm:UnloadAll()");
    EXPECT_TRUE(rm->m_LoadedAssetBundles.empty());
}

TEST_P(LuaResourceManager, WrongArgumentsNameTheMember) {
    EXPECT_EQ(Run(R"(local ok, e = pcall(rm.LoadPrefab, rm, 1) return e)"),
              "invalid arguments to method: Velmor.ResourceManager.LoadPrefab");
    EXPECT_EQ(Run(R"(local ok, e = pcall(rm.UnloadAssetBundle, rm) return e)"),
              "invalid arguments to method: Velmor.ResourceManager.UnloadAssetBundle");
    EXPECT_EQ(Run("return type(Velmor.ResourceManager.LoadUIPrefab)"), "function");
}

// A bundle of a texture and a sprite, for the unload cases.
platform::Bytes ArtBundle() {
    platform::BundleWriter w("art.bndl");
    // Two by two pixels at four bytes each make the 16 bytes.
    platform::Image image{2, 2, std::vector<uint8_t>(16, 255)};
    w.Add("sheet", platform::AssetKind::Texture, platform::EncodePng(image));
    // The sprite finds its texture by asset name, so this has to match the name added above.
    w.Add("star", platform::AssetKind::Sprite, std::string(R"({"texture": "sheet"})"));
    return w.ToBytes();
}

class LuaUnload : public LuaResourceManager {
protected:
    void SetUp() override {
        // The override replaces the empty bundle built from the plan, and the manifest's hash is
        // taken from the replacing bytes.
        Publish({{"art.bndl", {}, {}}}, {{"art.bndl", ArtBundle()}});
        lua = std::make_unique<platform::lua::LuaState>();
        platform::lua::Registry r(*lua);
        BindResourceManager(r);
        BindEngineTypes(r);
        BindUITypes(r);
        lua->SetGlobal("rm", LuaValue::Object(rm));
        image = scene().CreateObject("Icon")->AddComponent<platform::UIImage>();
        lua->SetGlobal("image", LuaValue::Object(image));
        lua->DoString(R"(rm:Initialize("AppAssets", function() end))");
        ASSERT_TRUE(Settle());
    }
    platform::UIImage* image = nullptr;
};

// A give-back that is not thorough keeps what was loaded: the sprite a script holds and the
// one an image shows stay, frames and collections later.
TEST_P(LuaUnload, ANonThoroughUnloadKeepsTheLoadedObjects) {
    for (const char* unload : {"rm:UnloadAssetBundle('art')", "rm:UnloadAssetBundle('art', false)"}) {
        lua->DoString(R"(rm:LoadSprite("art", "star", function(s) held = s; image.sprite = s end))");
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(image->GetSprite()) << unload;
        lua->DoString(unload);
        EXPECT_EQ(Count("art.bndl"), std::nullopt) << unload;
        engine().StepFrames(3);
        // Lua frees an object with a finalizer only in the cycle after the one that finalizes it,
        // hence two collections.
        lua->DoString("collectgarbage() collectgarbage()");
        EXPECT_EQ(Run("return tostring(LuaRuntime.IsNone(held)) .. ' ' .. tostring(image.sprite == held)"), "false true")
            << unload;
        ASSERT_TRUE(image->GetSprite()) << unload;
        EXPECT_FALSE(image->GetSprite()->IsDestroyed()) << unload;
        EXPECT_TRUE(image->GetSprite()->GetTexture()) << unload;
        lua->DoString("held = nil collectgarbage() collectgarbage()");
        EXPECT_TRUE(image->GetSprite() && !image->GetSprite()->IsDestroyed()) << "the image holds it alone: " << unload;
        // Cleared so that the next pass cannot meet its first sprite check with this pass's
        // sprite.
        image->SetSprite(nullptr);
    }
    lua->DoString(R"(rm:LoadSprite("art", "star", function(s) held = s end))");
    ASSERT_TRUE(Settle());
    lua->DoString("rm:UnloadAssetBundle('art', true)");
    EXPECT_EQ(Run("return tostring(LuaRuntime.IsNone(held))"), "true") << "a thorough unload destroys them";
}

INSTANTIATE_TEST_SUITE_P(Sources, LuaUnload, ::testing::Values(BundleSource::File), SourceName);

INSTANTIATE_TEST_SUITE_P(Sources, LuaResourceManager,
                         ::testing::Values(BundleSource::File, BundleSource::Jar, BundleSource::Http), SourceName);
