// The binding contract scripts rely on: tables and names, call forms and their errors,
// properties, constants, enumerations, New, base-class members, text forms.
#include <gmock/gmock.h>

#include "LuaTestSupport.h"
#include "TestClasses.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using lua::LuaValue;

// Shared by the fixture and the first-use test, so both see the same classes. The last parameter
// of CreatePanel is the only one with a default.
void BindHierarchy(lua::Registry& r) {
    // Derived before base, as the host's registration order has it.
    r.Class<PanelManager, ManagerComponent>("Velmor", "PanelManager")
        .Method("CreatePanel", &PanelManager::CreatePanel, lua::Defaults(nullptr))
        .Method("Fail", &PanelManager::Fail)
        .Property("Interval", &PanelManager::Interval, &PanelManager::SetInterval);
    // An empty first name puts the class table among the globals, here as Manager, while the C++
    // type has a different name.
    r.Class<ManagerComponent, BaseComponent>("", "Manager").Method("Instances", &ManagerComponent::Instances);
    r.Class<BaseComponent>("", "Base").Method("Greet", &BaseComponent::Greet).Property("baseValue", &BaseComponent::baseValue);
}

class BindingTest : public EngineLuaTest {
protected:
    // The classes are bound before objects are handed to the state. The registry is a local, so
    // the bindings must keep working in the state after it is gone.
    BindingTest() {
        lua::Registry r(state);
        BindHierarchy(r);
        gm = scene().CreateObject("GameManager");
        panels = gm->AddComponent<PanelManager>();
        state.SetGlobal("panels", LuaValue::Object(panels));
        state.SetGlobal("gm", LuaValue::Object(gm));
    }
    // Both are plain pointers into the scene. After a test destroys panels, neither this pointer
    // nor the component may be used from C++, though scripts still hold the global.
    platform::SceneObject* gm = nullptr;
    PanelManager* panels = nullptr;
};

TEST_F(BindingTest, ClassesLiveInNestedTablesUnderTheirRegisteredNames) {
    EXPECT_EQ(Eval("type(Velmor.PanelManager)").AsString(), "table");
    EXPECT_EQ(Eval("type(Manager) .. type(Base)").AsString(), "tabletable");
    EXPECT_EQ(Eval("type(Velmor.PanelManager.CreatePanel)").AsString(), "function");
}

TEST_F(BindingTest, DefaultsFillMissingTrailingArgumentsAndTooFewArgumentsFailWithTheMethodPath) {
    // Three arguments after self are the minimum; the missing fourth is filled with the null
    // default.
    Exec("panels:CreatePanel('Login', nil, {})");
    ASSERT_EQ(panels->created.size(), 1u);
    EXPECT_EQ(panels->created[0].name, "Login");
    EXPECT_TRUE(panels->created[0].table.IsLive());
    EXPECT_FALSE(panels->created[0].done.IsLive()); // the default: none

    Exec("panels:CreatePanel('Shop', nil, {}, function() end)");
    EXPECT_TRUE(panels->created[1].done.IsLive());

    EXPECT_EQ(ErrorOf("panels:CreatePanel('Login', nil)"),
              "test:1: invalid arguments to method: Velmor.PanelManager.CreatePanel");
    // A fifth argument is an error too, and is not silently dropped as it would be for a plain Lua
    // function.
    EXPECT_EQ(ErrorOf("panels:CreatePanel('Login', nil, {}, function() end, 5)"),
              "test:1: invalid arguments to method: Velmor.PanelManager.CreatePanel");
    // Wrong kinds, and a dot call that passes no instance.
    EXPECT_EQ(ErrorOf("panels:CreatePanel({}, nil, {})"), "test:1: invalid arguments to method: Velmor.PanelManager.CreatePanel");
    // With a dot, 'Login' arrives in the place of self, so the call fails on the instance and not
    // on the count alone.
    EXPECT_EQ(ErrorOf("panels.CreatePanel('Login', nil, {})"),
              "test:1: invalid arguments to method: Velmor.PanelManager.CreatePanel");
    // Still the two panels from the valid calls, so the rejected calls did not reach the C++
    // method.
    EXPECT_EQ(panels->created.size(), 2u);
}

TEST_F(BindingTest, BaseClassMembersAreReachableThroughTheDerivedClassAndItsInstances) {
    EXPECT_EQ(Eval("panels:Greet('you')").AsString(), "hello you");
    EXPECT_EQ(Eval("panels.baseValue").AsNumber(), 5);
    Exec("panels.baseValue = 8");
    EXPECT_EQ(panels->baseValue, 8);
    // Instances needs no object, so it is called with a dot on the derived class table although
    // Manager registered it.
    EXPECT_EQ(Eval("Velmor.PanelManager.Instances()").AsNumber(), 3);
    // Both paths give the very same function value, so inherited methods are equal when scripts
    // compare them.
    EXPECT_EQ(Eval("Velmor.PanelManager.Greet == Base.Greet").AsBool(), true);
}

TEST_F(BindingTest, AMethodsOnlyClassStillReachesPropertiesItsBaseGainsLater) {
    // A second state in which Base is not registered at first. The component still belongs to the
    // fixture's scene.
    lua::LuaState other;
    other.Start();
    lua::Registry r(other);
    // The class registers a method and no property, so nothing in its own registration calls for
    // property lookup. The object's baseValue can only come from the base.
    r.Class<ManagerComponent, BaseComponent>("", "Manager").Method("Twice", [](ManagerComponent&, int v) { return 2 * v; });
    auto* m = gm->AddComponent<ManagerComponent>();
    other.SetGlobal("m", LuaValue::Object(m));
    EXPECT_EQ(other.DoString("return m:Twice(2)")[0].AsNumber(), 4);
    EXPECT_TRUE(other.DoString("return m.baseValue")[0].IsNil()); // not registered yet
    r.Class<BaseComponent>("", "Base").Property("baseValue", &BaseComponent::baseValue);
    // The same read gave nil two steps earlier, so a miss must not be remembered once the base
    // gains the property.
    EXPECT_EQ(other.DoString("return m.baseValue")[0].AsNumber(), 5);
    EXPECT_EQ(other.DoString("return m:Twice(3)")[0].AsNumber(), 6);
    scene().DestroyImmediate(m);
    // The script still holds the destroyed component, and reading a member from it must raise an
    // error instead of giving nil.
    EXPECT_THROW(other.DoString("return m.baseValue"), lua::LuaException);
}

TEST_F(BindingTest, ScriptsMayAddFunctionsToClassTablesAndInstancesSeeThem) {
    // The colon form passes the instance as self, so a function added by a script can read bound
    // properties. Interval starts at 1, which gives "interval 1".
    Exec("function Velmor.PanelManager:Describe() return 'interval ' .. self.Interval end");
    // Added to the base class table, yet found through an instance of the derived class.
    Exec("function Base:Hello() return 'hello from base' end");
    EXPECT_EQ(Eval("panels:Describe()").AsString(), "interval 1");
    EXPECT_EQ(Eval("panels:Hello()").AsString(), "hello from base");
}

TEST_F(BindingTest, PropertiesReadAndWriteThroughGettersAndSetters) {
    EXPECT_EQ(Eval("panels.Interval").AsNumber(), 1);
    Exec("panels.Interval = 30");
    EXPECT_EQ(panels->Interval(), 30);
    EXPECT_EQ(ErrorOf("panels.Interval = 'soon'"), "test:1: invalid value for property: Velmor.PanelManager.Interval");
    // Writing an unknown member is an error that names the class, while reading one gives nil, as
    // the next check shows.
    EXPECT_EQ(ErrorOf("panels.NoSuchThing = 1"), "test:1: field or property NoSuchThing does not exist in Velmor.PanelManager");
    EXPECT_TRUE(Eval("panels.NoSuchThing").IsNil());
}

// Self must be an object of the class: anything else (another kind of userdata, an address,
// a byte array of any length, an object of an unrelated class) fails with the method's path
// and is never read as an object.
TEST_F(BindingTest, AMethodCalledOnSomethingElseFailsWithTheMethodPath) {
    // Static, so the lambda can use its address without a capture and the address stays valid for
    // the whole test.
    static int somewhere = 0;
    // Gives scripts values that are not bound objects: a bare address, and byte arrays of a chosen
    // length filled with 0x42.
    lua::Registry(state)
        .Library("", "Probe")
        .Method("Address", [] { return lua::LightHandle{&somewhere}; })
        .Method("Bytes", [](int n) { return std::vector<uint8_t>(static_cast<size_t>(n), 0x42); });
    const std::string error = "test:1: invalid arguments to method: Velmor.PanelManager.CreatePanel";
    // The list covers a userdata from Lua's own library, plain Lua values, a live engine object of
    // another class, and the class table itself. The last is what a script passes when it writes a
    // colon after the class name.
    for (const char* self : {"io.stdout", "Probe.Address()", "'text'", "5", "{}", "nil", "gm", "Velmor.PanelManager"})
        EXPECT_EQ(ErrorOf(std::string("Velmor.PanelManager.CreatePanel(") + self + ", 'Login', nil, {})"), error) << self;
    // Lengths 0 to 96 are tried one by one, so an array cannot pass for an object just because its
    // size happens to fit.
    for (int n = 0; n <= 96; ++n)
        EXPECT_EQ(ErrorOf("Velmor.PanelManager.CreatePanel(Probe.Bytes(" + std::to_string(n) + "), 'Login', nil, {})"), error)
            << n;
    // The error names Base.Greet, the class that registered the method, even though the script
    // reached it through PanelManager.
    EXPECT_EQ(ErrorOf("Velmor.PanelManager.Greet(Probe.Address(), 'x')"), "test:1: invalid arguments to method: Base.Greet");
    EXPECT_TRUE(panels->created.empty());
}

// Methods and properties of a class, its own and its bases', looked up in one compiled loop
// on the same instance; once the object is gone the same loop fails on its first member.
TEST_F(BindingTest, MethodsAndPropertiesMixInOneLoopUntilTheObjectIsDestroyed) {
    Exec(R"(
        function mixed(p, n)
          local s = 0
          for i = 1, n do
            s = s + p.Interval + p.baseValue + #p:Greet('x')
          end
          return s
        end
    )");
    // Greet('x') returns "hello x", 7 characters, so one pass adds 1 + 5 + 7 = 13 and 500 passes
    // give 6500.
    EXPECT_EQ(Eval("mixed(panels, 500)").AsNumber(), 500 * (1 + 5 + 7));
    Exec("panels.Interval = 2");
    // The function has already run, so this shows that it reads Interval afresh: 500 * 14 = 7000.
    EXPECT_EQ(Eval("mixed(panels, 500)").AsNumber(), 500 * (2 + 5 + 7));
    scene().DestroyImmediate(panels);
    // Interval is the first member read in the loop, so it is the one named in the error.
    EXPECT_EQ(ErrorOf("return mixed(panels, 500)"), "test:5: attempt to index Interval on a nil value");
    EXPECT_EQ(ErrorOf("panels:Greet('x')"), "test:1: attempt to index Greet on a nil value");
}

TEST_F(BindingTest, ExceptionsOfTheCalledOperationReachTheScriptAsLuaErrors) {
    EXPECT_EQ(ErrorOf("panels:Fail('disk full')"), "test:1: disk full");
    // Here pcall calls the method directly, and the message is the bare "x". In the call above,
    // made by the chunk itself, the position "test:1: " comes first.
    auto results = Exec("local ok, e = pcall(panels.Fail, panels, 'x') return ok, e");
    EXPECT_FALSE(results[0].AsBool());
    EXPECT_EQ(results[1].AsString(), "x");
}

TEST_F(BindingTest, ToStringGivesTheEngineObjectText) {
    panels->SetName("GameManager");
    EXPECT_EQ(Eval("tostring(panels)").AsString(), panels->ToString());
}

// --- plain classes, static members, constants, enumerations ----------------------------

struct Settings {
    static inline std::string AppName = "velmor";
    static inline int UserId = 0;
    static inline std::string lastLog;
    static void Log(const std::string& s) { lastLog = s; }
    // The reference parameter is a pure output: it is set on every call, and scripts do not pass
    // it.
    static bool GetFinalPath(const std::string& name, bool relative, std::string& path) {
        path = (relative ? "rel/" : "/abs/") + name;
        return !relative;
    }
    // Puts the separator in front of each value instead of between them: '-' with 1 and 'x' gives
    // {"-1", "-x"}.
    static std::vector<std::string> Join(const std::string& sep, const lua::VarArgs& rest) {
        std::vector<std::string> out;
        for (const LuaValue& v : rest) out.push_back(sep + v.ToDisplayString());
        return out;
    }
};

struct Downloader {};

class PlainTest : public LuaStateTest {
protected:
    PlainTest() {
        // Another test sets UserId to 42, and the static would carry that over.
        Settings::UserId = 0;
        lua::Registry r(state);
        r.Class<Buffer>("Velmor", "ByteBuffer")
            .Constructor<>()
            .Method("WriteByte", &Buffer::WriteByte)
            .Method("Length", &Buffer::Length);
        r.Class<Settings>("Velmor", "AppConst")
            .Constructor<>()
            .Constant("GameFrameRate", 30)
            .Constant("UpdateMode", false)
            .Property("AppName", &Settings::AppName, lua::ReadOnly)
            .Property("UserId", &Settings::UserId);
        // A library registers functions without an object type behind them, so unlike the classes
        // here it gets no New.
        r.Library("Velmor", "Util")
            .Method("Log", &Settings::Log)
            .Method("GetFinalPath", &Settings::GetFinalPath)
            .Method("Join", &Settings::Join);
        r.Class<Downloader>("", "HttpDownloader").Constructor<>();
        r.Enum<AnimateType>("WrapScroll", "WrapScrollAnimateType")
            .Value("None", AnimateType::None)
            .Value("Golf", AnimateType::Golf);
    }
};

// --- first use ----------------------------------------------------------------------------

// A class's members reach its Lua tables at its first use. Whatever that first use is (an
// index, an assignment, an instance from the host), scripts see the same class as when
// another use came first, errors and their positions included.
TEST_F(BindingTest, AClassBehavesTheSameWhateverItsFirstUseIs) {
    struct Case {
        const char* first;    // the fresh state's first chunk
        const char* expected; // its last result, or the error it raises
        const char* then;     // afterwards, with `later` an instance from the host
        const char* thenExpected;
    };
    // The first pair runs in a fresh state, and the second checks an instance afterwards. In the
    // third entry the write is refused, and the later read must still give "velmor". The sums use
    // the starting values, 1 + 5 = 6.
    const Case cases[] = {
        {"return Velmor.PanelManager.Greet == Base.Greet", "true", "later:Greet('x')", "hello x"},
        {"return type(Velmor.PanelManager.NoSuchThing)", "nil", "later.Interval + later.baseValue", "6"},
        {"Velmor.Config.AppName = 'other'", "test:1: attempt to write read-only property: Velmor.Config.AppName",
         "Velmor.Config.AppName", "velmor"},
        {"return Velmor.Config.AppName", "velmor", "Velmor.Config.AppName", "velmor"},
        {"function Velmor.PanelManager:Describe() return 'described' end return 'ok'", "ok", "later:Describe()",
         "described"},
        {"Velmor.PanelManager.Extra = 7 return Velmor.PanelManager.Extra", "7", "later.Extra", "7"},
        {"return panels:Greet('you')", "hello you", "later:Greet('x') .. later.Interval", "hello x1"},
        {"panels.baseValue = 9 return panels.baseValue", "9", "later.baseValue", "9"},
    };
    for (const Case& c : cases) {
        // Each case needs its own state, because a class already used by an earlier case would no
        // longer have a first use to test.
        lua::LuaState fresh;
        fresh.Start();
        lua::Registry r(fresh);
        BindHierarchy(r);
        r.Class<Settings>("Velmor", "Config").Property("AppName", &Settings::AppName, lua::ReadOnly);
        auto* p = gm->AddComponent<PanelManager>();
        // The host's instance only where the chunk names it: otherwise the script comes first.
        if (std::string_view(c.first).find("panels") != std::string_view::npos) fresh.SetGlobal("panels", LuaValue::Object(p));
        std::string got;
        try {
            // The leading "=" makes Lua use the chunk name as it stands, so positions read
            // "test:1:". A result and an error message end up in the same string, which lets one
            // column hold either.
            auto results = fresh.DoString(c.first, "=test");
            got = results.empty() ? "" : results.back().ToDisplayString();
        } catch (const lua::LuaException& e) {
            got = e.Message();
        }
        EXPECT_EQ(got, c.expected) << c.first;
        // Set only after the first chunk has run, since handing over an instance would itself
        // count as a use of the class.
        fresh.SetGlobal("later", LuaValue::Object(p));
        EXPECT_EQ(fresh.DoString(std::string("return ") + c.then)[0].ToDisplayString(), c.thenExpected) << c.first;
        // The fixture's object is shared by the cases, so each one removes the component it added.
        scene().DestroyImmediate(p);
    }
}

TEST_F(PlainTest, NewMakesAnInstanceAndRejectsArgumentsWithTheCtorText) {
    // Wrapped in a function that is called at once, so that several statements can stand as one
    // expression.
    EXPECT_EQ(Eval("(function() local b = Velmor.ByteBuffer.New() b:WriteByte(7) return b:Length() end)()").AsNumber(), 1);
    // The constructor is registered without parameters, so an argument is refused, with a text
    // that says "ctor method" where ordinary calls say "method".
    EXPECT_EQ(ErrorOf("Velmor.ByteBuffer.New(1)"), "test:1: invalid arguments to ctor method: Velmor.ByteBuffer.New");
    EXPECT_EQ(ErrorOf("Velmor.AppConst.New('x')"), "test:1: invalid arguments to ctor method: Velmor.AppConst.New");
    EXPECT_EQ(ErrorOf("HttpDownloader.New(1, 2)"), "test:1: invalid arguments to ctor method: HttpDownloader.New");
}

TEST_F(PlainTest, StaticPropertiesAndConstants) {
    EXPECT_EQ(Eval("Velmor.AppConst.GameFrameRate").AsNumber(), 30);
    // The kind is checked and not just the value, because a constant of false must stay a boolean
    // and not look like a missing member.
    EXPECT_EQ(Eval("Velmor.AppConst.UpdateMode").GetKind(), LuaValue::Kind::Boolean);
    EXPECT_EQ(Eval("Velmor.AppConst.AppName").AsString(), "velmor");
    Exec("Velmor.AppConst.UserId = 42");
    EXPECT_EQ(Settings::UserId, 42);
    EXPECT_EQ(ErrorOf("Velmor.AppConst.AppName = 'other'"),
              "test:1: attempt to write read-only property: Velmor.AppConst.AppName");
    // The refused write must leave the C++ value as it was.
    EXPECT_EQ(Settings::AppName, "velmor");
}

TEST_F(PlainTest, OutParametersBecomeExtraResultsAndVarArgsTakeTheRest) {
    // Two arguments are passed for three C++ parameters. The return value comes first, !false =
    // true, followed by the path that the call filled in.
    auto r = Exec("return Velmor.Util.GetFinalPath('a.bndl', false)");
    EXPECT_THAT(r, ElementsAre(LuaValue(true), LuaValue("/abs/a.bndl")));
    r = Exec("local t = Velmor.Util.Join('-', 1, 'x', true) return #t, t[1], t[2], t[3]");
    EXPECT_THAT(r, ElementsAre(LuaValue(3), LuaValue("-1"), LuaValue("-x"), LuaValue("-true")));
    // With nothing after the separator the result is an empty table, not nil, so its length can be
    // taken.
    EXPECT_EQ(Eval("#Velmor.Util.Join('-')").AsNumber(), 0);
}

TEST_F(PlainTest, LibrariesHoldFunctionsOnly) {
    Exec("Velmor.Util.Log('hi')");
    EXPECT_EQ(Settings::lastLog, "hi");
    EXPECT_TRUE(Eval("Velmor.Util.New").IsNil());
    EXPECT_EQ(ErrorOf("Velmor.Util.Log()"), "test:1: invalid arguments to method: Velmor.Util.Log");
}

TEST_F(PlainTest, EnumerationValuesAreNamedReadOnlyAndConvertFromNumbers) {
    EXPECT_EQ(Eval("tostring(WrapScroll.WrapScrollAnimateType.Golf)").AsString(), "Golf");
    EXPECT_EQ(Eval("WrapScroll.WrapScrollAnimateType.IntToEnum(1) == WrapScroll.WrapScrollAnimateType.Golf").AsBool(), true);
    EXPECT_EQ(Eval("WrapScroll.WrapScrollAnimateType.IntToEnum(0) == WrapScroll.WrapScrollAnimateType.Golf").AsBool(), false);
    EXPECT_EQ(Eval("WrapScroll.WrapScrollAnimateType.Golf:ToInt()").AsNumber(), 1);
    // A number without a registered name is still converted, and its text form is the number
    // itself.
    EXPECT_EQ(Eval("tostring(WrapScroll.WrapScrollAnimateType.IntToEnum(7))").AsString(), "7");
    // Changing a named value and adding a new name must both fail; the wording of the error is
    // left open.
    EXPECT_NE(ErrorOf("WrapScroll.WrapScrollAnimateType.Golf = 3"), "");
    EXPECT_NE(ErrorOf("WrapScroll.WrapScrollAnimateType.Extra = 3"), "");
}

TEST_F(PlainTest, PlainObjectsHaveATextFormButNoEngineEquality) {
    // The address after the prefix differs between runs, so only the start of the text is
    // compared.
    EXPECT_THAT(Eval("tostring(Velmor.ByteBuffer.New())").AsString(), ::testing::StartsWith("Velmor.ByteBuffer: 0x"));
    // Both buffers are empty, yet two separate instances are not equal: equality does not look at
    // the contents.
    EXPECT_EQ(Eval("Velmor.ByteBuffer.New() == Velmor.ByteBuffer.New()").AsBool(), false);
}

// Overload choice by count and kind, in declaration order.
struct Sounds {
    static std::string Play(const std::string& clip, bool allowed) { return "name:" + clip + (allowed ? "+" : "-"); }
    static std::string PlayClip(Buffer* clip, bool allowed) { return clip ? "clip" : "nil-clip"; }
    static std::string Load(const std::string& bundle, const std::string& name, std::function<void(int)> cb) {
        return "one";
    }
    static std::string LoadMany(const std::string& bundle, const std::vector<std::string>& names, std::function<void(int)> cb) {
        return "many:" + std::to_string(names.size());
    }
    // Registered with the defaults false and 1, so a call with 'ui' alone gives "ui/f/1".
    static std::string Unload(const std::string& bundle, bool thorough, int count) {
        return bundle + (thorough ? "/t/" : "/f/") + std::to_string(count);
    }
};

class OverloadTest : public LuaStateTest {
protected:
    OverloadTest() {
        lua::Registry r(state);
        r.Class<Buffer>("Velmor", "ByteBuffer").Constructor<>();
        // The forms are tried in the order listed, so changing the order could change which one
        // answers a call that fits both.
        r.Library("Velmor", "Sound")
            .Method("PlayBacksound", lua::Overloads(&Sounds::Play, &Sounds::PlayClip))
            .Method("LoadPrefab", lua::Overloads(&Sounds::Load, &Sounds::LoadMany))
            .Method("UnloadAssetBundle", &Sounds::Unload, lua::Defaults(false, 1));
    }
};

TEST_F(OverloadTest, TheFirstFormWhoseCountAndKindsMatchIsCalled) {
    // A nil clip does not match the string form and goes on to the pointer form, giving
    // "nil-clip". An empty table counts as an empty list of names, "many:0". A nil for the flag
    // gives false and still lets the count after it be set.
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"Velmor.Sound.PlayBacksound('bgm', true)", "name:bgm+"},
        {"Velmor.Sound.PlayBacksound(Velmor.ByteBuffer.New(), false)", "clip"},
        {"Velmor.Sound.PlayBacksound(nil, false)", "nil-clip"},
        {"Velmor.Sound.LoadPrefab('b', 'one', function() end)", "one"},
        {"Velmor.Sound.LoadPrefab('b', {'x', 'y'}, function() end)", "many:2"},
        {"Velmor.Sound.LoadPrefab('b', {}, nil)", "many:0"},
        {"Velmor.Sound.UnloadAssetBundle('ui')", "ui/f/1"},
        {"Velmor.Sound.UnloadAssetBundle('ui', true)", "ui/t/1"},
        {"Velmor.Sound.UnloadAssetBundle('ui', nil, 3)", "ui/f/3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.call).AsString(), c.expected) << c.call;
}

TEST_F(OverloadTest, NoMatchingFormRaisesTheInvalidArgumentsText) {
    // These fail in different ways: a missing argument without a default, a table that fits
    // neither form, a number where a boolean is expected, and no arguments although only the
    // trailing two have defaults.
    const char* calls[] = {
        "Velmor.Sound.PlayBacksound('bgm')",
        "Velmor.Sound.PlayBacksound({}, true)",
        "Velmor.Sound.LoadPrefab('b', {'x', {}}, nil)", // an element of the wrong kind
        "Velmor.Sound.UnloadAssetBundle('ui', 1)",
        "Velmor.Sound.UnloadAssetBundle()",
    };
    for (const char* call : calls) {
        // "Velmor.Sound." is 13 characters long, so this cuts out the method name up to the
        // bracket. For UnloadAssetBundle the bracket is at index 30, leaving 17 characters.
        std::string name = std::string(call).substr(13, std::string(call).find('(') - 13);
        EXPECT_EQ(ErrorOf(call), "test:1: invalid arguments to method: Velmor.Sound." + name) << call;
    }
}

} // namespace
} // namespace velmor::test
