// The script component on the real Lua VM: the table's life events, per-frame functions
// through the looper's beats, click wiring, and what destruction releases.
#include <gtest/gtest.h>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"
#include "platform/ui/Button.h"
#include "support/AppFixture.h"

using namespace velmor;
namespace lua = platform::lua;
using platform::SceneObject;

namespace {

// Reaches the click handlers, which the host itself never calls.
class ProbedBehaviour : public LuaBehaviour {
public:
    using LuaBehaviour::OnClick;
    using LuaBehaviour::OnClickEvent;
};

// A table whose methods append "name(args)" to the global `calls`; `self` is checked to be
// the table itself.
const char* kRecorder = R"lua(
calls = {}
local function note(s) calls[#calls + 1] = s end
function Recorder(withUpdate)
    local t = {}
    local function me(self) return self == t and "self" or "other" end
    function t:Awake(go) note("Awake(" .. me(self) .. "," .. go.name .. ")") end
    function t:Start() note("Start(" .. me(self) .. ")") end
    if withUpdate then
        function t:Update() t.updates = (t.updates or 0) + 1; assert(self == t) end
    end
    function t:LateUpdate() t.lates = (t.lates or 0) + 1; assert(self == t) end
    function t:FixedUpdate() t.fixeds = (t.fixeds or 0) + 1; assert(self == t) end
    function t:OnClick() note("OnClick(" .. me(self) .. ")") end
    function t:OnDestroy() note("OnDestroy(" .. me(self) .. ")") end
    return t
end
)lua";

// Each test starts from an application whose Lua manager has already run the recorder script. The
// helpers work through two Lua globals: `calls`, the running trace of life and click events, and
// `T`, the table under test.
class LuaBehaviourTest : public test::AppTest {
protected:
    LuaManager* luaMgr = nullptr;

    // The order matters: the script has to be on disk before StartEntryScript gets its path, and
    // the manager has to exist before that. The looper is asserted here because the tests
    // dereference it without checking.
    void SetUp() override {
        MakeApp();
        luaMgr = StartManager<LuaManager>(ManagerName::Lua);
        ASSERT_NE(luaMgr, nullptr);
        dir.Write("scripts/Main.lua", kRecorder);
        luaMgr->StartEntryScript(dir.Str() + "/scripts/Main.lua");
        ASSERT_NE(luaMgr->GetLuaLooper(), nullptr);
    }

    lua::LuaState& state() { return *luaMgr->GetLuaState(); }
    // The expression is stored in the global T first, so a test can later read the same table's
    // counters with Eval("T.updates"). Another call overwrites T, but does not touch handles
    // already returned.
    lua::LuaTable Table(const std::string& expr) {
        state().DoString("T = " + expr);
        return state().GetTable("T");
    }
    // Takes the first result only and turns it into text, so numbers are compared as strings and a
    // missing field reads "nil". The expression must yield at least one value.
    std::string Eval(const std::string& expr) { return state().DoString("return " + expr)[0].ToDisplayString(); }
    // `calls` is not cleared between steps of a test, so each expectation repeats the whole trace
    // so far. An empty trace gives an empty string.
    std::string Calls() { return Eval("table.concat(calls, ' ')"); }
    int Listeners(platform::lua::BeatEvent& beat) { return beat.Count(); }
    // Puts the component on a new object and returns it with no table registered. `out` is for
    // tests that need the owning object later, mostly to destroy it.
    template <class T = LuaBehaviour>
    T* Behaviour(const std::string& name, SceneObject** out = nullptr) {
        SceneObject* go = scene().CreateObject(name);
        if (out) *out = go;
        return go->AddComponent<T>();
    }
    SceneObject* ButtonObject(const std::string& name) {
        SceneObject* go = scene().CreateObject(name);
        go->AddComponent<platform::Button>();
        return go;
    }
};

TEST_F(LuaBehaviourTest, LifeEventsReachTheTableInOrder) {
    auto& looper = *luaMgr->GetLuaLooper();
    // The counts are taken before the component exists and later checked as differences, so
    // listeners already on the beats do not disturb the test.
    int updates0 = Listeners(looper.UpdateEvent()), lates0 = Listeners(looper.LateUpdateEvent()),
        fixeds0 = Listeners(looper.FixedUpdateEvent());
    SceneObject* go = nullptr;
    LuaBehaviour* b = Behaviour("Hero", &go);
    b->RegisterLuaTable(Table("Recorder(true)"));
    EXPECT_EQ(Calls(), "Awake(self,Hero)") << "Awake runs inside the registration";
    EXPECT_TRUE(b->HasUpdateFunctions());

    engine().StepFrames(30);
    EXPECT_EQ(Calls(), "Awake(self,Hero) Start(self)") << "Start once, when first enabled";
    EXPECT_EQ(Listeners(looper.UpdateEvent()), updates0 + 1);
    EXPECT_EQ(Listeners(looper.LateUpdateEvent()), lates0 + 1);
    EXPECT_EQ(Listeners(looper.FixedUpdateEvent()), fixeds0 + 1);
    // Thirty frames were stepped. The range leaves open whether the frame in which the function is
    // attached already delivers an update, so both 29 and 30 pass.
    int updates = std::stoi(Eval("T.updates"));
    EXPECT_GE(updates, 29);
    EXPECT_LE(updates, 30);
    // Both functions are attached in the same step and then run once per frame, so neither counter
    // may get ahead of the other.
    EXPECT_EQ(Eval("T.lates"), Eval("T.updates"));
    EXPECT_GT(std::stoi(Eval("T.fixeds")), 10);

    // Disabled: detached; enabled again: the first-enabled step does not run twice.
    b->SetEnabled(false);
    // No frame is stepped between disabling and this check, so the functions must leave the beats
    // within SetEnabled itself.
    EXPECT_EQ(Listeners(looper.UpdateEvent()), updates0);
    EXPECT_EQ(Listeners(looper.FixedUpdateEvent()), fixeds0);
    // Attaching belongs to the step that runs only at the first enabling. Enabling again therefore
    // brings neither a second Start nor the beats, and the update counter stays frozen over the
    // next five frames.
    b->SetEnabled(true);
    std::string frozen = Eval("T.updates");
    engine().StepFrames(5);
    EXPECT_EQ(Eval("T.updates"), frozen);
    EXPECT_EQ(Listeners(looper.UpdateEvent()), updates0);

    scene().DestroyImmediate(go);
    EXPECT_EQ(Calls(), "Awake(self,Hero) Start(self) OnDestroy(self)");
    EXPECT_FALSE(b->Table().IsLive()) << "the table reference is released";
    bool logged = false;
    // The message carries the object's name. The whole history is searched because other entries
    // may stand before or after it.
    for (const auto& e : engine().Log().History()) logged |= e.message == "~Hero was destroy!";
    EXPECT_TRUE(logged);
}

TEST_F(LuaBehaviourTest, TableWithoutUpdateStillStartsAndGetsNoUpdateFunction) {
    auto& looper = *luaMgr->GetLuaLooper();
    int updates0 = Listeners(looper.UpdateEvent()), lates0 = Listeners(looper.LateUpdateEvent());
    LuaBehaviour* b = Behaviour("Plain");
    // The argument leaves out Update alone; LateUpdate and FixedUpdate are still defined, so a
    // missing function must not stop the others from being attached.
    b->RegisterLuaTable(Table("Recorder(false)"));
    engine().StepFrames(3);
    EXPECT_EQ(Calls(), "Awake(self,Plain) Start(self)");
    EXPECT_EQ(Listeners(looper.UpdateEvent()), updates0) << "no Update: nothing attached to the update beat";
    EXPECT_EQ(Listeners(looper.LateUpdateEvent()), lates0 + 1);
    EXPECT_EQ(Eval("T.updates"), "nil");
    // Three frames give three calls, so the function is attached early enough in the first frame
    // to catch that frame's own late beat.
    EXPECT_EQ(Eval("T.lates"), "3");
}

TEST_F(LuaBehaviourTest, TableRegisteredAfterTheFirstEnablingGetsNoStartAndNoBeats) {
    auto& looper = *luaMgr->GetLuaLooper();
    int updates0 = Listeners(looper.UpdateEvent());
    LuaBehaviour* b = Behaviour("Late");
    // This step uses up the first enabling while there is no table yet. The registration that
    // follows still calls Awake, but Start and the beats belonged to the step that has passed.
    engine().Step();
    b->RegisterLuaTable(Table("Recorder(true)"));
    engine().StepFrames(3);
    EXPECT_EQ(Calls(), "Awake(self,Late)");
    EXPECT_EQ(Listeners(looper.UpdateEvent()), updates0);
}

TEST_F(LuaBehaviourTest, TablesThatAreNoneAreSkippedEverywhere) {
    SceneObject* go = nullptr;
    LuaBehaviour* b = Behaviour("Empty", &go);
    lua::LuaTable released = Table("Recorder(true)");
    // Only this handle is released. The global T still holds the table with all its functions, so
    // an empty trace shows that the component itself skipped it.
    released.Release();
    b->RegisterLuaTable(released);
    engine().StepFrames(2);
    // A default table is the second form of "none", next to the released handle above. Both must
    // pass through registration, stepping and destruction without a call.
    b->RegisterLuaTable({});
    scene().DestroyImmediate(go);
    EXPECT_EQ(Calls(), "") << "no table, no calls";
}

TEST_F(LuaBehaviourTest, BeforeTheScriptsStartNoBeatsAreAttached) {
    luaMgr->Close(); // no looper, no state: the component must cope
    SceneObject* go = nullptr;
    LuaBehaviour* b = Behaviour("Orphan", &go);
    b->RegisterAbName("Shop", 1);
    engine().StepFrames(2);
    // The capture encloses only the destruction, because the bundle line is written then: the name
    // in lower case followed directly by its count, so "Shop" with 1 gives "shop1".
    testing::internal::CaptureStdout();
    scene().DestroyImmediate(go);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shop1\n") << "the bundle count is still reported";
}

TEST_F(LuaBehaviourTest, ClickFormsPassTheirArguments) {
    SceneObject* withTable = ButtonObject("Buy");
    SceneObject* bare = ButtonObject("Sell");
    LuaBehaviour* b = Behaviour("Shop");
    lua::LuaTable t = Table("{ tag = 'shop' }");
    // The function writes down what it got in each place. With a table, a is the table and b the
    // object, giving "shop/Buy". Without one, a is the object, so its name is used and b is nil,
    // giving "Sell/nil".
    state().DoString("function clicked(a, b) calls[#calls + 1] = tostring(a and (a.tag or a.name)) .. '/' .. tostring(b and b.name) end");
    lua::LuaFunction fn = state().GetFunction("clicked");
    b->AddClick(withTable, fn, t);
    b->AddClick(bare, fn);
    withTable->GetComponent<platform::Button>()->Click();
    bare->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Calls(), "shop/Buy Sell/nil") << "function(table, object), then function(object)";
    EXPECT_EQ(b->ClickCount(), 2u);
}

TEST_F(LuaBehaviourTest, SecondAddClickReplacesTheStoredFunctionButBothListenersStay) {
    SceneObject* go = ButtonObject("Buy");
    auto* button = go->GetComponent<platform::Button>();
    LuaBehaviour* b = Behaviour("Shop");
    state().DoString(R"(
        function first(go) calls[#calls + 1] = 'first' end
        function second(go) calls[#calls + 1] = 'second' end
        function selfRemoving(go) calls[#calls + 1] = 'removing'; behaviour:RemoveClick(go) end
    )");
    lua::LuaFunction first = state().GetFunction("first"), second = state().GetFunction("second");
    b->AddClick(go, first);
    // The component keeps one stored function per object, so this replaces `first` there, but the
    // button gains a second listener next to the first.
    b->AddClick(go, second);
    EXPECT_EQ(button->ListenerCount(), 2u);
    EXPECT_TRUE(b->ClickFunction(go) == second);
    // Each listener calls the function it was added with, in the order of adding, and not
    // whichever function is stored at the moment.
    button->Click();
    EXPECT_EQ(Calls(), "first second");

    // RemoveClick releases the stored function; no listener of this component calls anything
    // afterwards.
    b->RemoveClick(go);
    // The stored function is released through the component, and this handle sees it, so a caller
    // must not go on using a function it passed to AddClick once the click is removed.
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(b->ClickCount(), 0u);
    // The first listener must be silent as well, although its function was no longer the stored
    // one when RemoveClick ran.
    button->Click();
    EXPECT_EQ(Calls(), "first second");
    EXPECT_EQ(button->ListenerCount(), 0u);

    // A click function may remove its own click while it runs.
    state().SetGlobal("behaviour", lua::LuaValue::Object(b));
    b->AddClick(go, state().GetFunction("selfRemoving"));
    button->Click();
    // The first click removed the listener from inside its own call, so this one adds nothing and
    // "removing" appears just once.
    button->Click();
    EXPECT_EQ(Calls(), "first second removing");
}

TEST_F(LuaBehaviourTest, ClicksThatCannotBeWiredAreSkipped) {
    SceneObject* plain = scene().CreateObject("Label"); // no button
    SceneObject* go = ButtonObject("Buy");
    LuaBehaviour* b = Behaviour("Shop");
    state().DoString("function f() calls[#calls + 1] = 'f' end");
    lua::LuaFunction f = state().GetFunction("f");
    // Three cases follow that must leave no trace: no object, an object without a button, and a
    // released function on an object that does have a button.
    b->AddClick(nullptr, f);
    b->AddClick(plain, f);
    lua::LuaFunction released = state().GetFunction("f");
    released.Release();
    b->AddClick(go, released);
    EXPECT_EQ(b->ClickCount(), 0u);
    EXPECT_EQ(go->GetComponent<platform::Button>()->ListenerCount(), 0u);
    bool warned = false;
    for (const auto& w : Logged(platform::LogType::Warning)) warned |= w == "LuaBehaviour.AddClick: Label has no button";
    EXPECT_TRUE(warned);
    // Removing where nothing was added has to be harmless, both for null and for an object without
    // a button.
    b->RemoveClick(nullptr);
    b->RemoveClick(plain);
    EXPECT_TRUE(f.IsLive()) << "nothing stored, nothing released";
}

TEST_F(LuaBehaviourTest, ClearClickAndDestructionReleaseEveryClickFunction) {
    SceneObject* a = ButtonObject("A");
    SceneObject* c = ButtonObject("C");
    SceneObject* go = nullptr;
    LuaBehaviour* b = Behaviour("Shop", &go);
    state().DoString("function fa() calls[#calls + 1] = 'a' end function fc() calls[#calls + 1] = 'c' end");
    lua::LuaFunction fa = state().GetFunction("fa"), fc = state().GetFunction("fc");
    // Two buttons are wired so that ClearClick has to go through more than one entry.
    b->AddClick(a, fa);
    b->AddClick(c, fc);
    b->ClearClick();
    EXPECT_FALSE(fa.IsLive());
    EXPECT_FALSE(fc.IsLive());
    a->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Calls(), "");

    // The earlier handle to `fa` is dead, but the Lua global still exists, so a fresh handle can
    // be fetched and wired again.
    lua::LuaFunction again = state().GetFunction("fa");
    b->AddClick(a, again);
    // This destroys the component's object and not the button's, so the button can still be
    // clicked afterwards.
    scene().DestroyImmediate(go);
    EXPECT_FALSE(again.IsLive()) << "destruction clears the clicks";
    a->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Calls(), "") << "the button outlives the component without calling into Lua";
}

TEST_F(LuaBehaviourTest, AReplacedButtonKeepsListenersThatAreNotOurs) {
    SceneObject* go = ButtonObject("Buy");
    LuaBehaviour* b = Behaviour("Shop");
    state().DoString("function f() calls[#calls + 1] = 'f' end");
    b->AddClick(go, state().GetFunction("f"));
    // Only the button component goes; its object stays. What the component stored for this object
    // now refers to a listener on a button that no longer exists.
    scene().DestroyImmediate(go->GetComponent<platform::Button>());
    auto* fresh = go->AddComponent<platform::Button>();
    int foreign = 0;
    fresh->AddListener([&] { ++foreign; }); // takes the id the old button's listener had
    b->AddClick(go, state().GetFunction("f"));
    // The component has wired both the old and the new button of this object. Removing by listener
    // id alone would also hit the foreign listener, which reuses the old id, so the id has to be
    // tied to its button.
    b->RemoveClick(go);
    fresh->Click();
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(fresh->ListenerCount(), 1u);
    EXPECT_EQ(Calls(), "");
}

TEST_F(LuaBehaviourTest, ErrorsOfClickFunctionsReachTheClicker) {
    SceneObject* go = ButtonObject("Buy");
    LuaBehaviour* b = Behaviour("Shop");
    state().DoString("function boom() error('no coins') end");
    b->AddClick(go, state().GetFunction("boom"));
    // The exception is caught by hand so that its text can be checked. The text is searched rather
    // than compared, since Lua's error puts the position in front of a string message.
    try {
        go->GetComponent<platform::Button>()->Click();
        FAIL() << "the Lua error must propagate";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("no coins"), std::string::npos);
    }
}

TEST_F(LuaBehaviourTest, ClickHandlersCallTheTablesOnClick) {
    ProbedBehaviour* b = Behaviour<ProbedBehaviour>("Shop");
    b->RegisterLuaTable(Table("Recorder(false)"));
    b->OnClick();
    b->OnClickEvent(scene().CreateObject("Any"));
    // A delay of 0 still does not call at once. The two direct calls come before Start in the
    // trace, while this one comes after it, during the step.
    b->Invoke("OnClick", 0); // by name, as a wired button would reach it
    engine().Step();
    EXPECT_EQ(Calls(), "Awake(self,Shop) OnClick(self) OnClick(self) Start(self) OnClick(self)");
}

TEST_F(LuaBehaviourTest, BundleNamesAreCountedInLowerCase) {
    LuaBehaviour* b = Behaviour("Shop");
    // Both spellings meet under "shop", where 2 and -1 add up to 1. "Icons" has no earlier count,
    // so its entry begins at -1 and is kept.
    b->RegisterAbName("ShOp", 2);
    b->RegisterAbName("shop", -1);
    b->RegisterAbName("Icons", -1);
    const std::map<std::string, int32_t> expected{{"icons", -1}, {"shop", 1}};
    EXPECT_EQ(b->BundleReferences(), expected) << "counts at zero or below stay";
}

TEST_F(LuaBehaviourTest, FailingOnDestroyStillReleasesAndGivesBack) {
    SceneObject* go = nullptr;
    LuaBehaviour* b = Behaviour("Shop", &go);
    SceneObject* button = ButtonObject("Buy");
    lua::LuaTable t = Table("{ Update = function() end, OnDestroy = function() error('late') end }");
    b->RegisterLuaTable(t);
    state().DoString("function f() end");
    lua::LuaFunction f = state().GetFunction("f");
    b->AddClick(button, f);
    b->RegisterAbName("shop", 1);
    // The step lets the first enabling happen, so the table's Update is on the beat when the
    // failing destruction begins.
    engine().Step();
    testing::internal::CaptureStdout();
    // The Lua error must not leave this call. It is reported through the log instead, and the
    // bundle line, the table and the click function are still dealt with.
    scene().DestroyImmediate(go);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shop1\n");
    EXPECT_FALSE(t.IsLive());
    EXPECT_FALSE(f.IsLive());
    bool reported = false;
    for (const auto& e : engine().Log().History())
        reported |= e.type == platform::LogType::Exception && e.message.find("late") != std::string::npos;
    EXPECT_TRUE(reported) << "the script's error still reaches the engine";
}

TEST_F(LuaBehaviourTest, ScriptsDriveTheComponentThroughItsLuaFace) {
    SceneObject* panel = scene().CreateObject("ShopPanel");
    // The button is a child of the panel, which lets the script reach it with panel:Find("Buy").
    SceneObject* button = scene().CreateObject("Buy", panel);
    button->AddComponent<platform::Button>();
    LuaBehaviour* b = panel->AddComponent<LuaBehaviour>();
    state().SetGlobal("panel", lua::LuaValue::Object(panel));
    // Registration calls Awake at once, so its entry comes first in the trace. The two AddClick
    // forms then share one button: with a table the function gets (table, object), without one
    // only the object. `behaviour` is global because the local `b` ends with this chunk.
    state().DoString(R"(
        local b = panel:GetComponent("LuaBehaviour")
        b:RegisterLuaTable({ Awake = function(self, go) calls[#calls + 1] = 'awake:' .. go.name end })
        b.AbName = "shop"
        b:RegisterAbName("Shop", 2)
        local t = { tag = "t" }
        b:AddClick(panel:Find("Buy"), function(self, go) calls[#calls + 1] = self.tag .. ':' .. go.name end, t)
        b:AddClick(panel:Find("Buy"), function(go) calls[#calls + 1] = 'bare:' .. go.name end)
        behaviour = b
    )");
    EXPECT_EQ(b->AbName(), "shop");
    EXPECT_EQ(Eval("behaviour.AbName"), "shop");
    EXPECT_EQ(b->BundleReferences().at("shop"), 2);
    button->GetComponent<platform::Button>()->Click();
    EXPECT_EQ(Calls(), "awake:ShopPanel t:Buy bare:Buy");
    // ClearClick runs here after the only wired object has been removed, so it also has to cope
    // with an empty store.
    state().DoString("behaviour:RemoveClick(panel:Find('Buy')) behaviour:ClearClick()");
    EXPECT_EQ(b->ClickCount(), 0u);
    // The call leaves out the function, so no form of AddClick fits. pcall returns false and the
    // message, and select(2, ...) picks the message.
    EXPECT_EQ(Eval("select(2, pcall(behaviour.AddClick, behaviour, panel))"),
              "invalid arguments to method: Velmor.LuaBehaviour.AddClick");
    EXPECT_EQ(Eval("type(Velmor.LuaBehaviour.OnClick)"), "nil") << "the click handlers stay native";
    EXPECT_EQ(Eval("type(Velmor.LuaBehaviour.OnMessage)"), "function") << "View's members are reachable";
}

} // namespace
