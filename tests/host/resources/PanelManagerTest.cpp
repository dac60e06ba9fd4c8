// Panels built from templates in their own bundles, driven by script tables on the real Lua
// VM, and the bundle references their script components give back when destroyed.
#include "ResourceFixture.h"

#include <filesystem>

#include "host/resources/PanelManager.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/scripting/LuaManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIRectangle.h"

using namespace velmor;
using namespace velmor::test;
namespace lua = platform::lua;
using platform::SceneObject;

namespace {

// The shop panel: a UI rectangle off its defaults, a scale, and a button below it.
const char* kShopPanel = R"({"root": {
  "name": "ShopRoot", "layer": "Default", "position": [3, 4, 0], "scale": [2, 2, 1],
  "components": [{"type": "UIRectangle", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                                   "anchoredPosition": [0, 40], "sizeDelta": [-20, -30]}}],
  "children": [{"name": "BuyButton", "components": [{"type": "Button"}]}]
}})";

// Tables that note their calls in the global `calls` (Start, whose frame depends on how
// long a load takes, in `starts`); Awake takes the template reference over, so destroying
// the panel gives it back.
const char* kScripts = R"lua(
calls = {}
starts = {}
function note(s) calls[#calls + 1] = s end
function ShopTable(tag)
    local t = { tag = tag }
    function t:Awake(go)
        note(self.tag .. ".Awake:" .. go.name)
        self.go = go
        go:GetComponent("LuaBehaviour"):RegisterAbName("Shop", 1)
    end
    function t:Start()
        starts[#starts + 1] = self.tag
        local b = self.go:GetComponent("LuaBehaviour")
        b:AddClick(self.go:Find("BuyButton"), function(self, button) note(self.tag .. ".click:" .. button.name) end, self)
    end
    function t:OnDestroy() note(self.tag .. ".OnDestroy") end
    return t
end
panels = {}
function Built(go) panels.panel = go; note("built:" .. go.name .. " under " .. tostring(go.parent and go.parent.name)) end
)lua";

// Builds panels from real bundles with Lua tables as their scripts, and compares three views of
// the result: the canvas's children, the calls the scripts noted and the bundle counts.
// CreatePanel only asks for the template; Settle steps frames until it has arrived and the panel
// stands under the canvas. The table's Awake registers the bundle on the panel's script component,
// which gives that reference back when the panel is destroyed. Closing a panel takes effect in the
// scene only after another Step.
class PanelManagerTest : public ResourceTest {
protected:
    PanelManager* pm = nullptr;
    LuaManager* luaMgr = nullptr;
    SceneObject* canvas = nullptr;

    // The work sits in Start so that a test can run it a second time with the panel's template
    // left out.
    void SetUp() override { Start(true); }
    void TearDown() override { ResourceTest::TearDown(); }

    // shop.bndl holds ShopPanel (or not), bare.bndl a template without a UI rectangle;
    // gone.bndl is listed in the manifest, but its file is not there.
    void Start(bool withTemplate) {
        platform::BundleWriter shop("shop.bndl");
        // Without the template the bundle still holds Other, so it loads normally and only the
        // lookup of ShopPanel fails.
        if (withTemplate) shop.Add("ShopPanel", platform::AssetKind::Template, kShopPanel);
        shop.Add("Other", platform::AssetKind::Template, R"({"root":{"name":"Other"}})");
        platform::BundleWriter bare("bare.bndl");
        bare.Add("BarePanel", platform::AssetKind::Template, R"({"root":{"name":"Bare","scale":[3,3,3]}})");
        // gone.bndl is built from its template list like any plan, which gives the manifest a hash
        // for it, and is dropped before the files are placed.
        Publish({{"shop.bndl", {}, {}}, {"bare.bndl", {}, {}}, {"gone.bndl", {}, {"GonePanel"}}},
                {{"shop.bndl", shop.ToBytes()}, {"bare.bndl", bare.ToBytes()}}, {"gone.bndl"});
        // Publish has just made a new application, so the managers are started after it and the
        // pointers from an earlier Start are replaced.
        luaMgr = StartManager<LuaManager>(ManagerName::Lua);
        pm = StartManager<PanelManager>(ManagerName::Panel);
        ASSERT_NE(pm, nullptr);
        dir.Write("scripts/Main.lua", kScripts);
        // Runs in the state the tests use, which gives them the globals calls, starts, ShopTable
        // and Built.
        luaMgr->StartEntryScript(dir.Str() + "/scripts/Main.lua");
        // Waits for the manifest, so the tests can ask for panels right away.
        ASSERT_TRUE(Init());
        canvas = scene().CreateObject("Canvas");
        canvas->AddComponent<platform::UIRectangle>()->SetSizeDelta({800, 600});
        // Position and scale are off their defaults so that a panel's local and world positions
        // differ and the layout test can tell them apart.
        canvas->SetLocalPosition({100, 50, 0});
        canvas->SetLocalScale({0.5f, 0.5f, 1});
        state().SetGlobal("pm", lua::LuaValue::Object(pm));
        state().SetGlobal("canvas", lua::LuaValue::Object(canvas));
    }

    lua::LuaState& state() { return *luaMgr->GetLuaState(); }
    void Lua(const std::string& code) { state().DoString(code); }
    // Puts return in front, so it takes an expression and not a statement, and keeps only the
    // first value.
    std::string Eval(const std::string& expr) { return state().DoString("return " + expr)[0].ToDisplayString(); }
    std::string Calls() { return Eval("table.concat(calls, ' ')"); }
    // Looks at the canvas's direct children only and keeps their order, so the panel built first
    // comes first.
    std::vector<SceneObject*> Named(const std::string& name) {
        std::vector<SceneObject*> out;
        for (SceneObject* c : canvas->Children())
            if (c->Name() == name) out.push_back(c);
        return out;
    }
    SceneObject* Open(const std::string& name) {
        // Uses find because indexing the map would add an entry for a name that is not open.
        auto it = pm->panelList.find(name);
        return it == pm->panelList.end() ? nullptr : it->second.Get();
    }
};

TEST_P(PanelManagerTest, ShopComesFromShopBundleWithItsScriptComponent) {
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a'), Built)");
    EXPECT_EQ(Open("Shop"), nullptr) << "built only when the template has arrived";
    ASSERT_TRUE(Settle());
    SceneObject* panel = Open("Shop");
    ASSERT_NE(panel, nullptr);
    // The object is named after the template asset; the ShopRoot written in the template is
    // replaced.
    EXPECT_EQ(panel->Name(), "ShopPanel");
    EXPECT_EQ(panel->Parent(), canvas);
    // The template says Default, so the layer was set while the panel was built.
    EXPECT_EQ(panel->Layer(), 5) << "the layer named UI";
    auto* behaviour = panel->GetComponent<LuaBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    // The panel was asked for as Shop; the component holds the name in lower case.
    EXPECT_EQ(behaviour->AbName(), "shop");
    EXPECT_TRUE(behaviour->Table().IsLive());
    // Awake is noted before the callback, so a script's table is set up by the time the code that
    // asked for the panel sees it.
    EXPECT_EQ(Calls(), "a.Awake:ShopPanel built:ShopPanel under Canvas");
    // Registering the name in Awake adds nothing to the count; it only notes that the component
    // has one reference to give back.
    EXPECT_EQ(Count("shop.bndl"), 1) << "the template request's reference";
    EXPECT_TRUE(LoggedLine(platform::LogType::Warning, "CreatePanel::>> Shop ShopPanel (ObjectTemplate)"));
    EXPECT_EQ(Transfers(), 2u) << "the manifest and the panel's bundle";

    // Start adds the click handler, so a frame has to pass before the button is clicked.
    engine().Step();
    EXPECT_EQ(Eval("table.concat(starts, ' ')"), "a");
    panel->Find("BuyButton")->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Calls(), "a.Awake:ShopPanel built:ShopPanel under Canvas a.click:BuyButton");
}

TEST_P(PanelManagerTest, TemplateLayoutSurvivesTheParenting) {
    Lua("pm:CreatePanel('Shop', canvas, {}) pm:CreatePanel('Bare', canvas, {})");
    ASSERT_TRUE(Settle());
    SceneObject* shop = Open("Shop");
    SceneObject* bare = Open("Bare");
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(bare, nullptr);
    auto* rect = shop->GetComponent<platform::UIRectangle>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->AnchoredPosition(), (platform::Vec2{0, 40}));
    EXPECT_EQ(rect->SizeDelta(), (platform::Vec2{-20, -30}));
    // The anchors span the whole 800 x 600 canvas and sizeDelta is added to that: 800 - 20 = 780
    // and 600 - 30 = 570.
    EXPECT_EQ(rect->Size(), (platform::Vec2{780, 570})) << "stretched over the canvas";
    EXPECT_EQ(shop->LocalScale(), (platform::Vec3{2, 2, 1}));
    // The anchored position wins over the [3, 4, 0] that the template gives as its position.
    EXPECT_EQ(shop->LocalPosition(), (platform::Vec3{0, 40, 0}))
        << "the anchored position is the local position, measured from the canvas's centre";
    // The canvas sits at (100, 50) with scale 0.5, so y is 50 + 40 * 0.5 = 70, while x stays at
    // 100.
    EXPECT_EQ(shop->Position(), (platform::Vec3{100, 70, 0}));
    EXPECT_EQ(bare->GetComponent<platform::UIRectangle>(), nullptr);
    EXPECT_EQ(bare->LocalScale(), (platform::Vec3{3, 3, 3}));
    EXPECT_EQ(bare->Name(), "BarePanel");
    EXPECT_EQ(bare->GetComponent<LuaBehaviour>()->AbName(), "bare");
}

TEST_P(PanelManagerTest, AnOpenPanelIsNotBuiltAgain) {
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a'), Built)");
    ASSERT_TRUE(Settle());
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('b'), Built)");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Named("ShopPanel").size(), 1u);
    EXPECT_EQ(Calls(), "a.Awake:ShopPanel built:ShopPanel under Canvas") << "b's function is not called";
    EXPECT_EQ(Count("shop.bndl"), 1) << "no second request";
}

TEST_P(PanelManagerTest, TwoRequestsBeforeTheTemplateArrivesBuildTwoPanels) {
    // Both calls run in one chunk with no frame between them, so the second finds no open panel
    // and makes its own request.
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a'), Built) pm:CreatePanel('Shop', canvas, ShopTable('b'), Built)");
    ASSERT_TRUE(Settle());
    auto built = Named("ShopPanel");
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(Open("Shop"), built[1]) << "the second replaces the first in the list";
    EXPECT_EQ(Calls(), "a.Awake:ShopPanel built:ShopPanel under Canvas b.Awake:ShopPanel built:ShopPanel under Canvas");
    // Each request takes a reference of its own, although the bundle is transferred once.
    EXPECT_EQ(Count("shop.bndl"), 2);
    EXPECT_EQ(Transfers(), 2u) << "one transfer for both";

    // Closing reaches only the tracked one; the first stays in the scene, untracked.
    pm->ClosePanel("Shop");
    // Destroys b's panel, whose component gives back one of the two references.
    engine().Step();
    EXPECT_EQ(Named("ShopPanel").size(), 1u);
    EXPECT_EQ(Named("ShopPanel")[0], built[0]);
    EXPECT_EQ(Count("shop.bndl"), 1) << "b's component gave its reference back";
}

TEST_P(PanelManagerTest, ClosingGivesBackWhatTheScriptsRegistered) {
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a'))");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count("shop.bndl"), 1);
    pm->ClosePanel("Nope"); // not open: nothing
    pm->ClosePanel("Shop");
    // The entry leaves the list at once, while the object lives on until the frame ends.
    EXPECT_TRUE(pm->panelList.empty());
    EXPECT_EQ(Count("shop.bndl"), 1) << "destruction waits for the end of the frame";
    testing::internal::CaptureStdout();
    engine().Step();
    // The component prints the name in lower case followed by the number of references it gives
    // back, here shop and 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shop1\n");
    EXPECT_EQ(Count("shop.bndl"), std::nullopt) << "given back thoroughly: unloaded";
    EXPECT_EQ(Calls(), "a.Awake:ShopPanel a.OnDestroy");
    EXPECT_TRUE(Named("ShopPanel").empty());

    // Open again: a fresh transfer, a fresh panel.
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('b'))");
    // The record went with the unload, so this request has to fetch the bundle again and starts
    // counting at 1.
    ASSERT_TRUE(Settle());
    EXPECT_NE(Open("Shop"), nullptr);
    EXPECT_EQ(Count("shop.bndl"), 1);
}

TEST_P(PanelManagerTest, ClearPanelsDestroysEveryPanel) {
    pm->ClearPanels(); // empty: nothing
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a')) pm:CreatePanel('Bare', canvas, {})");
    ASSERT_TRUE(Settle());
    // Both panels have to be tracked first, or the empty list checked below would prove nothing.
    ASSERT_EQ(pm->panelList.size(), 2u);
    Lua("pm:ClearPanels()");
    EXPECT_TRUE(pm->panelList.empty());
    testing::internal::CaptureStdout();
    engine().Step();
    // The line printed on destruction is caught only to keep it out of the test's output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(canvas->ChildCount(), 0u);
    // ShopTable's Awake registered the only reference, so destroying the panel brings the count to
    // zero and the record goes.
    EXPECT_EQ(Count("shop.bndl"), std::nullopt);
    EXPECT_EQ(Count("bare.bndl"), 1) << "its table registered nothing, so nothing is given back";
}

TEST_P(PanelManagerTest, APanelDestroyedElsewhereCountsAsClosed) {
    Lua("pm:CreatePanel('Bare', canvas, {})");
    ASSERT_TRUE(Settle());
    // ClosePanel is not called, so the manager has to find out by itself that the panel it tracked
    // is gone.
    scene().DestroyImmediate(Open("Bare"));
    Lua("pm:CreatePanel('Bare', canvas, {}, Built)");
    ASSERT_TRUE(Settle());
    ASSERT_NE(Open("Bare"), nullptr);
    // Only the second request passed Built, so a single entry shows that the panel was built anew.
    EXPECT_EQ(Calls(), "built:BarePanel under Canvas");
}

TEST_P(PanelManagerTest, CallFormsOfTheScriptFace) {
    // pcall returns false and then the message; select(2, ...) picks the message, since Eval keeps
    // only the first value.
    EXPECT_EQ(Eval("select(2, pcall(pm.CreatePanel, pm, 'Shop', canvas))"),
              "invalid arguments to method: Velmor.PanelManager.CreatePanel");
    EXPECT_EQ(Eval("select(2, pcall(pm.CreatePanel, pm, 'Shop', canvas, 'not a table'))"),
              "invalid arguments to method: Velmor.PanelManager.CreatePanel");
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a'))");
    ASSERT_TRUE(Settle());
    EXPECT_NE(Open("Shop"), nullptr) << "three arguments: built without a callback";
    EXPECT_EQ(Calls(), "a.Awake:ShopPanel");
    EXPECT_EQ(Eval("type(Velmor.PanelManager.ClosePanel)"), "function");
    // The and keeps a missing LuaHelper from raising an error, so the check fails with a plain
    // value instead.
    EXPECT_EQ(Eval("Velmor.LuaHelper and Velmor.LuaHelper.GetPanelManager() == pm"), "true");
}

TEST_P(PanelManagerTest, TemplatesThatCannotBeLoadedBuildNothing) {
    Lua("pm:CreatePanel('Missing', canvas, ShopTable('m'), Built)"); // not in the manifest
    Lua("pm:CreatePanel('Gone', canvas, ShopTable('g'), Built)");    // listed, but its file is gone
    // Failed requests have to leave the pending lists too, or Settle would run into its time limit
    // and return false.
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(pm->panelList.empty());
    EXPECT_EQ(canvas->ChildCount(), 0u);
    EXPECT_EQ(Calls(), "");
    // Missing has become missing.bndl: the panel name in lower case with the bundle extension
    // added.
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "GetRealAssetPath Error:>>missing.bndl"));
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "OnLoadAsset--->>>gone.bndl"));
}

TEST_P(PanelManagerTest, MissingTemplateInThePanelsBundle) {
    // SetUp has already started an application whose bundle has the template. It is dropped, and
    // Start publishes again and sets pm, luaMgr and canvas anew.
    app.reset();
    Start(false);
    Lua("pm:CreatePanel('Shop', canvas, ShopTable('a'), Built)");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(pm->panelList.empty());
    EXPECT_EQ(canvas->ChildCount(), 0u);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Count("shop.bndl"), 1) << "the request still took its reference";
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "CreatePanel Shop: bundle shop.bndl has no template ShopPanel"));
}

// The script component on its own, and as LoadUIPrefab attaches it.

TEST_P(PanelManagerTest, UntabledComponentStillGivesBackMixedCaseNames) {
    // Two references on shop.bndl, held for an object whose table is never registered.
    rm->LoadPrefab("shop", "Other", ResourceManager::ObjectsCallback{});
    // The callback is empty, so nobody receives the objects, yet each request still adds one to
    // the count.
    rm->LoadPrefab("shop", "Other", ResourceManager::ObjectsCallback{});
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Count("shop.bndl"), 2);
    SceneObject* go = scene().CreateObject("Holder");
    auto* b = go->AddComponent<LuaBehaviour>();
    b->RegisterAbName("ShOp", 2);
    // Both spellings fall on one entry and the numbers add up: 2 - 1 = 1, the 1 in the printed
    // line below.
    b->RegisterAbName("shop", -1);
    ASSERT_EQ(b->BundleReferences().size(), 1u);
    testing::internal::CaptureStdout();
    // Destroys on the spot, so the output is complete without stepping a frame.
    scene().DestroyImmediate(go);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shop1\n");
    // Two references were taken and one is given back, so the bundle stays loaded.
    EXPECT_EQ(Count("shop.bndl"), 1) << "UnloadAssetBundle(\"shop.bndl\", true, 1)";
    EXPECT_EQ(Calls(), "") << "no table: nothing called in Lua";
}

TEST_P(PanelManagerTest, LoadUIPrefabAttachesAScriptComponentWithTheNameAsGiven) {
    // T is a global because GetTable fetches it by name from C++.
    Lua("T = ShopTable('u')");
    lua::LuaTable t = state().GetTable("T");
    lua::LuaFunction built = state().GetFunction("Built");
    rm->LoadUIPrefab("Shop", "ShopPanel", canvas, t, built);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(canvas->ChildCount(), 1u);
    SceneObject* go = canvas->Child(0);
    auto* b = go->GetComponent<LuaBehaviour>();
    ASSERT_NE(b, nullptr);
    // CreatePanel stores shop for the same input, so the lower-casing belongs to the panel
    // manager's path and not to the component.
    EXPECT_EQ(b->AbName(), "Shop") << "exactly as the caller gave it";
    EXPECT_TRUE(b->Table() == t);
    // The object still has the template's own name, ShopRoot, where CreatePanel would have renamed
    // it to ShopPanel.
    EXPECT_EQ(Calls(), "u.Awake:ShopRoot built:ShopRoot under Canvas");
}

} // namespace

// Every test above runs once for each source, with SourceName as the ending of its name, so the
// expected counts and transfers have to hold for all three.
INSTANTIATE_TEST_SUITE_P(Sources, PanelManagerTest,
                         ::testing::Values(BundleSource::File, BundleSource::Jar, BundleSource::Http), SourceName);
