// The Lua host: starting the scripts per platform and mode, Lua bundles, calls by name and
// the relays of LuaHelper.
#include <gtest/gtest.h>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/core/Util.h"
#include "host/resources/ResourceManager.h"
#include "host/scripting/LuaHelper.h"
#include "host/scripting/LuaLoader.h"
#include "host/scripting/LuaManager.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/Files.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Glue.h"
#include "support/AppFixture.h"

using namespace velmor;
namespace lua = platform::lua;
using platform::RuntimePlatform;

namespace {

// `started` counts how often the file runs in one Lua state, so loading it twice would show as 2.
// `entered` keeps the frame in which Main.Start was called.
const char* kMain = R"(
started = (started or 0) + 1
Main = { Start = function() entered = Engine.FrameCount() end }
)";

// Nothing is started in SetUp, because the tests choose their own platform and lay out their files
// before the scripts run.
class LuaHostTest : public test::AppTest {
protected:
    LuaManager* luaMgr = nullptr;

    // Creates the application and the Lua manager only. The scripts run later, at InitStart, so a
    // test can still check the state in between.
    void Start(RuntimePlatform platform, platform::EngineOptions* custom = nullptr) {
        MakeApp(platform, custom);
        luaMgr = StartManager<LuaManager>(ManagerName::Lua);
        ASSERT_NE(luaMgr, nullptr);
    }
    lua::LuaValue Global(const std::string& name) { return luaMgr->GetLuaState()->GetGlobal(name); }
    // A Lua bundle holding scripts by file name.
    static platform::Bytes ScriptBundle(const std::string& path, const std::map<std::string, std::string>& scripts) {
        platform::BundleWriter w(path);
        // Scripts are stored as text assets with ".bytes" after the file name, so "Main.lua"
        // becomes "Main.lua.bytes".
        for (auto& [name, code] : scripts) w.Add(name + ".bytes", platform::AssetKind::Text, code);
        return w.ToBytes();
    }
};

TEST_F(LuaHostTest, DesktopStartsFromFoldersInTheSameFrame) {
    dir.Write("install/Velmor/Lua/Main.lua", kMain);
    Start(RuntimePlatform::LinuxPlayer);
    engine().Step();
    bool ok = false;
    // The frame is read before InitStart and no step follows, so an equal `entered` proves that
    // Main.Start ran inside that call.
    int64_t frame = engine().Time().FrameCount();
    luaMgr->InitStart([&] { ok = true; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Global("entered").AsInteger(), frame);
    EXPECT_NE(luaMgr->GetLuaLooper(), nullptr);
    EXPECT_TRUE(luaMgr->ScriptsStarted());
}

TEST_F(LuaHostTest, BundleKeysStripFolderAndExtensionBeforeLowerCase) {
    struct Case {
        const char* path;
        const char* key;
    };
    // Folder and extension are matched by exact case, and each "lua/" is dropped:
    // "lua/sub/lua/x.bndl" becomes "sub/x". In "LUA/Net.BNDL" neither part matches, so the path is
    // only lowered to "lua/net.bndl".
    const Case cases[] = {
        {"lua/lua_net.bndl", "lua_net"}, {"lua/lua.bndl", "lua"}, {"lua/sub/lua/x.bndl", "sub/x"},
        {"LUA/Net.BNDL", "lua/net.bndl"}, {"Lua_UI.bndl", "lua_ui"},
    };
    for (const auto& c : cases) EXPECT_EQ(LuaLoader::BundleKey(c.path), c.key) << c.path;
}

TEST_F(LuaHostTest, IosOpensLuaBundlesFromFilesAndStartsAtOnce) {
    platform::files::WriteBytes(dir.Str() + "/install/Raw/lua/lua.bndl", ScriptBundle("lua/lua.bndl", {{"Main.lua", kMain}}));
    platform::files::WriteBytes(dir.Str() + "/install/Raw/lua/lua_net.bndl",
                                ScriptBundle("lua/lua_net.bndl", {{"Network.lua", "return { name = 'net' }"}}));
    // A duplicated line loads twice; the set empties at the first completion.
    dir.Write("persistent/velmor/lua/lua_bundles.txt", "lua/lua.bndl\r\nlua/lua_net.bndl\nlua/lua_net.bndl\n");
    Start(RuntimePlatform::IOS);
    bool ok = false;
    // No frame is stepped after this call, so the callback must have run by the time InitStart
    // returns.
    luaMgr->InitStart([&] { ok = true; });
    EXPECT_TRUE(ok) << "bundles that open from files are registered before the first test";
    EXPECT_EQ(Global("started").AsInteger(), 1);
    // The bundle's key is "lua_net", and the part after "lua_" becomes the module prefix:
    // Network.lua inside it is required as "net.Network".
    auto net = luaMgr->GetLuaState()->DoString("return require('net.Network').name");
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(net[0].AsString(), "net");
    EXPECT_TRUE(luaMgr->BundlesOnLoad().empty());
}

TEST_F(LuaHostTest, AndroidLoadsEveryLuaBundleThroughTheResourceManager) {
    std::map<std::string, platform::Bytes> files;
    files["lua/lua.bndl"] = ScriptBundle("lua/lua.bndl", {{"Main.lua", kMain}});
    files["lua/lua_a.bndl"] = ScriptBundle("lua/lua_a.bndl", {{"A.lua", "return 'a'"}});
    files["lua/lua_b.bndl"] = ScriptBundle("lua/lua_b.bndl", {{"B.lua", "return 'b'"}}); // module b.B
    platform::BundleManifest manifest;
    // Each entry carries the hash of the bundle's own bytes and an empty dependency list. The loop
    // runs before "AppAssets" joins `files`, so the manifest does not list its own bundle.
    for (auto& [path, bytes] : files) manifest.Add({path, platform::Hash128::Of(bytes.data(), bytes.size()), {}});
    platform::BundleWriter m("AppAssets");
    m.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest, manifest.ToJson());
    files["AppAssets"] = m.ToBytes();
    std::vector<platform::ZipItem> items;
    // An Android package keeps its packed files under "assets/", so each path gets that prefix
    // inside the archive.
    for (auto& [path, bytes] : files) items.push_back({"assets/" + path, bytes, true});
    auto o = test::TestEngineOptions(dir, RuntimePlatform::Android);
    o.profile.installDataFolder = dir.Str() + "/install/game.apk";
    platform::files::WriteBytes(o.profile.installDataFolder, platform::WriteDeterministicZip(items));
    dir.Write("persistent/velmor/lua/lua_bundles.txt", "lua/lua.bndl\nlua/lua_a.bndl\nlua/lua_b.bndl");

    Start(RuntimePlatform::Android, &o);
    AppFacade::Instance().AddManager<ResourceManager>(ManagerName::Resource);
    auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    bool manifestRead = false;
    // The resource manager must have read its manifest before the Lua start asks it for bundles,
    // so the test steps the engine until that is reported.
    rm->Initialize("AppAssets", [&] { manifestRead = true; });
    ASSERT_TRUE(engine().StepUntilReal([&] { return manifestRead; }, 5));
    // Taken after the manifest was read, so the difference checked below covers the Lua bundles
    // alone.
    uint64_t before = rm->Loader().TransferCount();

    bool ok = false;
    luaMgr->InitStart([&] { ok = true; });
    // No frame has passed since InitStart, so all three listed bundles are still waiting. On this
    // platform the start completes over later frames.
    EXPECT_EQ(luaMgr->BundlesOnLoad().size(), 3u);
    ASSERT_TRUE(engine().StepUntilReal([&] { return ok; }, 5));
    EXPECT_EQ(rm->Loader().TransferCount() - before, 3u);
    EXPECT_EQ(Global("started").AsInteger(), 1);
    EXPECT_EQ(luaMgr->GetLuaState()->DoString("return require('b.B')")[0].AsString(), "b");
}

TEST_F(LuaHostTest, MissingBundleListStopsTheStart) {
    // No bundle list has been written for this test, so the start finds nothing to load from.
    Start(RuntimePlatform::IOS);
    bool ok = false;
    luaMgr->InitStart([&] { ok = true; });
    engine().StepFrames(3);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(luaMgr->ScriptsStarted());
    ASSERT_FALSE(Logged(platform::LogType::Error).empty());
    // The error names the file, which tells the reader of the log what was absent.
    EXPECT_NE(Logged(platform::LogType::Error)[0].find("lua_bundles.txt"), std::string::npos);
}

TEST_F(LuaHostTest, CallsByNameAndTheirMisses) {
    EXPECT_FALSE(Util::CallMethod("Main", "Start").has_value()) << "no application yet: nothing to call";
    dir.Write("install/Velmor/Lua/Main.lua", "Main = { Start = function() end, Add = function(a, b) return a + b, 'x' end }");
    Start(RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Util::CallMethod("Main", "Start").has_value()) << "the scripts have not run yet";
    luaMgr->InitStart();
    // All results come back in order: 2 + 3 gives 5, followed by the constant 'x'.
    auto r = Util::CallMethod("Main", "Add", {2, 3});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].AsNumber(), 5);
    EXPECT_EQ((*r)[1].AsString(), "x");
    // A name that leads to no function gives an empty optional. A function that is found but fails
    // lets its Lua exception through, as Main.Fail shows below.
    EXPECT_FALSE(luaMgr->CallFunction("Main.Missing").has_value());
    EXPECT_FALSE(Util::CallMethod("Nobody", "Home").has_value());
    luaMgr->GetLuaState()->DoString("function Main.Fail() error('boom') end");
    EXPECT_THROW(Util::CallMethod("Main", "Fail"), lua::LuaException);
    luaMgr->GetLuaState()->DoString("Main.Add = function() return 'replaced' end Main.Inner = { Deep = function() return 'deep' end }");
    EXPECT_EQ(Util::CallMethod("Main", "Add", {2, 3})->at(0).AsString(), "replaced") << "looked up on every call";
    EXPECT_EQ(Util::CallMethod("Main.Inner", "Deep")->at(0).AsString(), "deep") << "a dotted module";
    EXPECT_EQ(Util::CallMethod("Main", "Inner.Deep")->at(0).AsString(), "deep") << "a dotted function";
    // The array starts with three old values while the call returns one, so anything left over
    // would show in the comparison. A miss has to empty the array too.
    lua::LuaValue::Array results{lua::LuaValue("stale"), lua::LuaValue(1), lua::LuaValue(2)};
    const lua::LuaValue args[] = {lua::LuaValue(2), lua::LuaValue(3)};
    ASSERT_TRUE(luaMgr->CallFunctionInto("Main.Add", args, results));
    EXPECT_EQ(results, lua::LuaValue::Array{lua::LuaValue("replaced")});
    EXPECT_FALSE(luaMgr->CallFunctionInto("Main.Missing", args, results));
    EXPECT_TRUE(results.empty());

    AppFacade::Instance().RemoveManager(ManagerName::Lua);
    EXPECT_FALSE(Util::CallMethod("Main", "Add").has_value()) << "the Lua manager is gone";
}

TEST_F(LuaHostTest, RelaysLogAndCallInTheirOrder) {
    dir.Write("install/Velmor/Lua/Main.lua", R"(
got = {}
function record(x) got[#got + 1] = type(x) == 'string' and x or #x end
)");
    Start(RuntimePlatform::LinuxPlayer);
    luaMgr->InitStart();
    auto record = luaMgr->GetLuaState()->GetFunction("record");
    LuaHelper::OnJsonCallFunc("", record);
    // The reported length is in UTF-16 units: é takes one and the emoji two, which makes 3.
    // Counting UTF-8 bytes would give 6, counting code points 2.
    LuaHelper::OnJsonCallFunc("é😀", record);
    LuaHelper::OnCallLuaFunc({1, 2, 3}, record);
    lua::LuaFunction released = luaMgr->GetLuaState()->GetFunction("record");
    released.Release();
    // The warning is still written for a released function, but nothing is called. That is why
    // four warnings stand against three entries in `got`.
    LuaHelper::OnCallLuaFunc({1, 2}, released);
    auto warnings = Logged(platform::LogType::Warning);
    ASSERT_GE(warnings.size(), 4u);
    warnings.erase(warnings.begin(), warnings.end() - 4); // Main.Start is missing: the runtime says so first
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"OnJsonCallback data:>> lenght:>>0", "OnJsonCallback data:>>é😀 lenght:>>3",
                                        "OnCallLuaFunc length:>>3", "OnCallLuaFunc length:>>2"}));
    EXPECT_EQ(luaMgr->GetLuaState()->DoString("return #got")[0].AsNumber(), 3);
}

TEST_F(LuaHostTest, TypesByFullNameAndClosing) {
    Start(RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(LuaHelper::GetType("Velmor.LuaManager").GetKind(), lua::LuaValue::Kind::Table);
    // `string` is a table in Lua's globals but not a host type, so the lookup must not return it.
    EXPECT_TRUE(LuaHelper::GetType("string").IsNil());
    EXPECT_TRUE(LuaHelper::GetType("Velmor.NoSuchClass").IsNil());
    luaMgr->Close();
    // Closing a second time must do nothing. Afterwards DoFile throws, while a call by name only
    // reports that there was nothing to call.
    luaMgr->Close();
    EXPECT_EQ(luaMgr->GetLuaState(), nullptr);
    EXPECT_THROW(luaMgr->DoFile("Main.lua"), lua::StateClosedError);
    EXPECT_FALSE(Util::CallMethod("Main", "Start").has_value());
}

} // namespace
