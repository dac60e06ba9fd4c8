// Lua functions handed to the resource manager, on the real Lua VM.
#include "ResourceFixture.h"

#include "host/scripting/LuaBehaviour.h"
#include "platform/lua/LuaState.h"

using namespace velmor;
using namespace velmor::test;
using platform::lua::LuaFunction;
using platform::lua::LuaState;

namespace {

// Lua callbacks append a line of text to the global table seen, and the tests read it back through
// Seen() once Settle() has run the requests. Because entries are appended, their order also shows
// the order of the calls. IsLive() on the test's own handle tells whether the manager released the
// function.
class LuaCallbacks : public ResourceTest {
protected:
    std::unique_ptr<LuaState> lua;
    void SetUp() override {
        Publish({{"solo.bndl", {}, {"Solo", "Other"}}});
        ASSERT_TRUE(Init());
        lua = std::make_unique<LuaState>();
        // record walks three fixed slots instead of #objs so that nil entries show up too, and
        // stores them as the text "nil" because table.concat cannot join nil values. An empty
        // array gives "table:0:nil,nil,nil".
        lua->DoString(R"(
            seen = {}
            function record(objs)
                local names = {}
                for i = 1, 3 do
                    local o = objs[i]
                    names[#names + 1] = o == nil and "nil" or tostring(o)
                end
                seen[#seen + 1] = type(objs) .. ":" .. #objs .. ":" .. table.concat(names, ",")
            end
            function one(o) seen[#seen + 1] = o == nil and "nil" or tostring(o) end
            function fail() error("callback failed on purpose") end
        )");
    }
    // The VM is closed before the base fixture takes down the rest.
    void TearDown() override {
        lua.reset();
        ResourceTest::TearDown();
    }
    LuaFunction Fn(const char* name) { return lua->GetFunction(name); }
    // Lua arrays start at 1, so the loop runs from 1 to n inclusive; an empty seen gives an empty
    // vector.
    std::vector<std::string> Seen() {
        std::vector<std::string> out;
        auto n = lua->DoString("return #seen")[0].AsInteger();
        for (int i = 1; i <= n; ++i) out.push_back(lua->DoString("return seen[" + std::to_string(i) + "]")[0].AsString());
        return out;
    }
};

} // namespace

// The empty braces ask for no assets. The function still gets a table, not nil, and the bundle
// ends with a count of 1.
TEST_P(LuaCallbacks, BundleRequestHandsLuaAnEmptyArrayAndReleasesTheFunction) {
    LuaFunction f = Fn("record");
    rm->LoadAssetBundle("solo", {}, f);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Seen(), (std::vector<std::string>{"table:0:nil,nil,nil"}));
    EXPECT_FALSE(f.IsLive()) << "released after its call";
    EXPECT_EQ(Count("solo.bndl"), 1);
}

TEST_P(LuaCallbacks, AssetRequestsHandLuaTheObjects) {
    LuaFunction many = Fn("record");
    // A name that is not found keeps its place as nil, so the results line up with the names: slot
    // 2 is nil and Other stays in slot 3.
    rm->LoadPrefab("solo", std::vector<std::string>{"Solo", "Missing", "Other"}, many);
    LuaFunction single = Fn("one");
    rm->LoadTexture("solo", "Solo", single); // a template, not a texture: nil
    // This form has no parent, so the callback receives the template itself and nothing is built.
    rm->LoadUIPrefab("solo", "Other", platform::lua::LuaTable{}, Fn("one"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Seen(), (std::vector<std::string>{"table:3:Solo (ObjectTemplate),nil,Other (ObjectTemplate)", "nil",
                                                "Other (ObjectTemplate)"}));
    EXPECT_FALSE(many.IsLive());
    EXPECT_TRUE(single.IsLive()) << "the single-object forms do not release the function";
    // One per request, not per asset: three names in the first request add one, and the texture
    // request that produced nil counts too.
    EXPECT_EQ(Count("solo.bndl"), 3);
}

// The failing callback comes first, so the entry from record proves that the error did not stop
// the list. The final count of 2 includes the request whose callback raised.
TEST_P(LuaCallbacks, ScriptErrorIsLoggedAndTheRestOfTheListServed) {
    rm->LoadPrefab("solo", std::vector<std::string>{"Solo"}, Fn("fail"));
    rm->LoadPrefab("solo", std::vector<std::string>{"Solo"}, Fn("record"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Seen(), (std::vector<std::string>{"table:1:Solo (ObjectTemplate),nil,nil"}));
    EXPECT_TRUE(rm->m_LoadRequests.empty());
    EXPECT_TRUE(LoggedContaining("callback failed on purpose"));
    EXPECT_EQ(Count("solo.bndl"), 2);
}

TEST_P(LuaCallbacks, UIPrefabWithAParentIsBuiltWithItsScriptComponent) {
    lua->DoString(R"(
        panel = {}
        function panel.Awake(self, go) seen[#seen + 1] = "awake " .. tostring(go) end
    )");
    platform::SceneObject* canvas = scene().CreateObject("Canvas");
    // The offset makes the placement check meaningful. An object kept at the world origin under
    // this parent would have local x of -10, while keeping its local placement leaves 0.
    canvas->SetLocalPosition({10, 0, 0});
    // The bundle was published as solo.bndl, so the lookup ignores the capital letter, whereas the
    // component must report the name as passed.
    rm->LoadUIPrefab("Solo", "Other", canvas, lua->GetTable("panel"), Fn("one"));
    rm->LoadUIPrefab("Solo", "Missing", canvas, lua->GetTable("panel"), Fn("one"));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(canvas->ChildCount(), 1u) << "nothing is built for a missing template";
    platform::SceneObject* built = canvas->Child(0);
    EXPECT_EQ(built->Name(), "Other");
    EXPECT_EQ(built->LocalPosition(), (platform::Vec3{0, 0, 0})) << "local placement kept";
    auto* behaviour = built->GetComponent<LuaBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->AbName(), "Solo") << "the bundle name exactly as given";
    // Awake runs before the callback, and the callback gets the built object, not the template.
    // Two entries in all mean that the request for Missing called neither function.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"awake " + built->ToString(), built->ToString()}));
    EXPECT_EQ(Count("solo.bndl"), 2) << "both requests were served and counted";
}

INSTANTIATE_TEST_SUITE_P(Sources, LuaCallbacks,
                         ::testing::Values(BundleSource::File, BundleSource::Jar, BundleSource::Http), SourceName);
