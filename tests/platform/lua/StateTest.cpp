// The state as the host uses it: search folders and files by name, bundles and their
// naming, the base script, dotted function calls, the JSON modules, print and the logger.
#include <gmock/gmock.h>

#include "LuaTestSupport.h"
#include "support/TempDir.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using lua::LogLevel;
using lua::LuaValue;

// Drives a script state from the host side and checks the values that come back, the lines that
// reach the log and, in many tests, that the Lua stack is empty again. The base fixture supplies
// the state, the captured log and the helpers that run code, evaluate an expression or return an
// error's text. What a test defines in the scripts stays defined for its later steps, so the order
// of statements matters. Search folders and bundles are set up before a script is run by name.
class StateTest : public LuaStateTest {
protected:
    TempDir dir;
};

TEST_F(StateTest, SearchFoldersBecomePatternsAndFilesRunByName) {
    // The script counts its own runs in a global, which tells a file that ran again from one whose
    // result was remembered.
    dir.Write("lua/Main.lua", "loaded = (loaded or 0) + 1 return 'main'");
    dir.Write("lua/net/Network.lua", "return { name = 'network' }");
    dir.Write("extra/Other.lua", "return 'other'");
    state.AddSearchPath(dir.Str() + "/lua");
    state.AddSearchPath(dir.Str() + "/extra/");
    state.AddSearchPath(dir.Str() + "/lua"); // again: no second pattern
    // Patterns keep the order in which the folders were added, and the slash at the end of
    // "/extra/" does not become a double slash.
    EXPECT_THAT(state.Files().SearchPatterns(), ElementsAre(dir.Str() + "/lua/?.lua", dir.Str() + "/extra/?.lua"));

    // With or without the extension the same file is found, and both calls run it: `loaded` goes
    // from nil to 1, then to 2. Had the second call been answered from a cache, as `require` does,
    // it would stay 1.
    EXPECT_THAT(state.DoFile("Main.lua"), ElementsAre(LuaValue("main")));
    EXPECT_THAT(state.DoFile("Main"), ElementsAre(LuaValue("main")));
    EXPECT_EQ(Eval("loaded").AsNumber(), 2);
    // Dots in a module name stand for folders: "net.Network" fills the first pattern as
    // lua/net/Network.lua.
    EXPECT_EQ(Eval("require('net.Network').name").AsString(), "network");
    // Other.lua exists only in the second folder, so this passes only if the search goes on after
    // the first pattern fails.
    EXPECT_EQ(Eval("dofile('Other.lua')").AsString(), "other");
    EXPECT_EQ(Eval("dofile('net/Network.lua').name").AsString(), "network");
    // A path that is no search-folder name still runs (the player's SCRIPT argument).
    EXPECT_THAT(state.DoFile(dir.Str() + "/extra/Other.lua"), ElementsAre(LuaValue("other")));
}

TEST_F(StateTest, MissingAndBrokenScriptsReportThemselves) {
    state.AddSearchPath(dir.Str());
    EXPECT_THROW(state.DoFile("Nowhere.lua"), lua::ScriptNotFoundError);
    EXPECT_EQ(ErrorOf("dofile('Nowhere.lua')"), "test:1: cannot open Nowhere.lua");
    EXPECT_THAT(ErrorOf("require('no.such.module')"), HasSubstr("no script 'no.such.module' in the search folders or bundles"));

    // The second "=" is a syntax error, so the file is found but does not compile. The message
    // must then name the file and its line, not the caller.
    dir.Write("Broken.lua", "local x = = 1");
    try {
        state.DoFile("Broken.lua");
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Broken.lua:1:"));
    }
    // Failed lookups and failed compiles must clean up after themselves too; a leftover value
    // would add up over repeated errors.
    EXPECT_EQ(state.GetTop(), 0);
}

TEST_F(StateTest, BundleModeFindsScriptsByTheBundleNamingConvention) {
    // The key is "lua" followed by the folders in lower case, joined with underscores. The file
    // name is no part of it: it goes into the entry name, which keeps its case and gains ".bytes".
    EXPECT_EQ(lua::FileSource::BundleKeyFor("Main.lua"), "lua");
    EXPECT_EQ(lua::FileSource::BundleKeyFor("Net/Proto/Login.lua"), "lua_net_proto");
    EXPECT_EQ(lua::FileSource::EntryNameFor("Net/Proto/Login.lua"), "Login.lua.bytes");

    // A file of the same name lies on disk in a search folder, so the result shows which of the
    // two sources was used.
    dir.Write("Main.lua", "return 'from disk'");
    state.AddSearchPath(dir.Str());
    state.Files().SetBundleMode(true);
    auto top = std::make_shared<lua::MapBundle>();
    top->Put("Main.lua.bytes", "return 'from bundle'");
    auto net = std::make_shared<lua::MapBundle>();
    net->Put("network.lua.bytes", "return 'network, found in lower case'");
    state.AddBundle("lua", top);
    state.AddBundle("lua_net", net);

    EXPECT_THAT(state.DoFile("Main.lua"), ElementsAre(LuaValue("from bundle")));
    // "net.Network" leads to bundle "lua_net" and entry "Network.lua.bytes". The bundle holds only
    // "network.lua.bytes", so the lookup has to try the lower-case name as well.
    EXPECT_EQ(Eval("require('net.Network')").AsString(), "network, found in lower case");
    EXPECT_THROW(state.DoFile("Other.lua"), lua::ScriptNotFoundError); // bundles only
    // This name leads to "lua_ui", a key no bundle was added under. It is reported like a script
    // that a known bundle does not hold.
    EXPECT_THAT(ErrorOf("require('ui.Panel')"), HasSubstr("no script 'ui.Panel'"));
}

TEST_F(StateTest, TheBaseScriptIsBuiltInUnlessTheScriptsCarryTheirOwn) {
    EXPECT_EQ(Eval("type(event) .. type(UpdateBeat) .. type(LateUpdateBeat) .. type(FixedUpdateBeat)").AsString(),
              "functiontabletabletable");
    // The listener is the witness for the second start: running the base script again would make a
    // new UpdateBeat with a count of 0.
    Exec("UpdateBeat:Add(function() end)");
    state.Start(); // a second start keeps the beats and their listeners
    EXPECT_EQ(Eval("UpdateBeat:Count()").AsNumber(), 1);

    // A separate state is needed because the base script is chosen when a state starts, so the
    // folder with the custom one has to be added before Start.
    lua::LuaState other;
    dir.Write("RuntimeBase.lua", "customBase = true");
    other.AddSearchPath(dir.Str());
    other.Start();
    EXPECT_TRUE(other.GetGlobal("customBase").AsBool());
    // The scripts' own base replaces the built-in one completely; the two are not merged.
    EXPECT_TRUE(other.GetGlobal("UpdateBeat").IsNil());
}

TEST_F(StateTest, CallFunctionFindsDottedNamesAndReturnsNoneForMissingOnes) {
    Exec(R"(
        Main = { Start = function(a, b) return a + b, 'done' end }
        local class = { Greet = function(self, n) return 'hi ' .. n end }
        Panel = setmetatable({}, { __index = class })
        NotATable = 5
    )");
    auto r = state.CallFunction("Main.Start", {LuaValue(1), LuaValue(2)});
    ASSERT_TRUE(r);
    EXPECT_THAT(*r, ElementsAre(LuaValue(3), LuaValue("done")));
    // A dotted name only finds the function and passes no object, so the nil in front fills `self`
    // and "you" arrives as `n`.
    r = state.CallFunction("Panel.Greet", {LuaValue(), LuaValue("you")}); // found through __index
    ASSERT_TRUE(r);
    EXPECT_THAT(*r, ElementsAre(LuaValue("hi you")));

    // The path can break at its last step, at its first, at a number, at a function that cannot be
    // indexed, or by being empty. All five count as "no such function" and give a warning, not a
    // script error.
    for (const char* missing : {"Main.Nope", "Nope.Start", "NotATable.Start", "Main.Start.Deeper", ""}) {
        // Without this, a warning from an earlier name could still be in the log when the next one
        // is checked.
        log.lines.clear();
        EXPECT_FALSE(state.CallFunction(missing, {})) << missing;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "Lua function " + std::string(missing) + " does not exist")) << missing;
    }
    log.lines.clear();
    // Passing false asks for a quiet lookup: the caller gets a function that is not live and the
    // log stays empty.
    EXPECT_FALSE(state.GetFunction("Main.Nope", false).IsLive());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(state.GetTop(), 0);
}

// One results array reused across calls: each call's results replace the last ones whatever
// their kinds and counts, a script that replaces the function is seen at once, and a failed
// or missing call leaves the array empty.
TEST_F(StateTest, CallFunctionIntoReusesTheArrayAndSeesReplacedFunctions) {
    // `f(0)` returns three values and `f(1)` two, with different kinds in the same positions, so a
    // slot left over from the previous call would show.
    Exec(R"(
        function f(n) if n == 0 then return 'text', {}, 7 end return n, n * 2 end
        function fails() error('boom') end
    )");
    std::vector<LuaValue> results;
    const LuaValue zero(0), one(1);
    ASSERT_TRUE(state.CallFunctionInto("f", std::span(&zero, 1), results));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], LuaValue("text"));
    EXPECT_EQ(results[1].GetKind(), LuaValue::Kind::Table);
    // Here the array shrinks from three values to two, and the first slot changes from a string to
    // a number.
    ASSERT_TRUE(state.CallFunctionInto("f", std::span(&one, 1), results));
    EXPECT_THAT(results, ElementsAre(LuaValue(1), LuaValue(2)));
    ASSERT_TRUE(state.CallFunctionInto("f", std::span(&zero, 1), results));
    // The table is matched by a wildcard because each call of `f(0)` creates a new one.
    EXPECT_THAT(results, ElementsAre(LuaValue("text"), testing::_, LuaValue(7)));

    // The name is now bound to another function object. A call still using the function found
    // earlier would return 1 and 2.
    Exec("function f() return 'replaced' end");
    ASSERT_TRUE(state.CallFunctionInto("f", std::span(&one, 1), results));
    EXPECT_THAT(results, ElementsAre(LuaValue("replaced")));

    EXPECT_THROW(state.CallFunctionInto("fails", {}, results), lua::LuaException);
    EXPECT_TRUE(results.empty());
    // Fills the array again, so that its being empty two lines below is the work of the call to
    // "gone" and not of the earlier error.
    ASSERT_TRUE(state.CallFunctionInto("f", {}, results));
    EXPECT_FALSE(state.CallFunctionInto("gone", {}, results));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(state.GetTop(), 0);
}

// The name cache remembers the last name called: a name of any length that differs from it in
// one byte, or only by where the dot falls, is another name.
TEST_F(StateTest, NamesDifferingInOneByteOrInTheirSplitReachTheirOwnFunctions) {
    // Both metatables answer an unknown key with a function that returns this key. The result of a
    // call therefore spells out the name that was really looked up, and a mix-up of two names
    // shows as a wrong string.
    Exec(R"(
        T = setmetatable({}, { __index = function(_, k) return function() return 'T.' .. k end end })
        setmetatable(_G, { __index = function(_, k) return function() return k end end })
    )");
    auto call = [&](const lua::DottedName& name) {
        auto r = state.CallFunction(name, {});
        return r && r->size() == 1 ? (*r)[0].AsString() : std::string("(none)");
    };
    for (size_t n = 1; n <= 24; ++n) {
        const std::string name(n, 'f');
        // Changes the first, middle and last byte: for n = 5 these are positions 0, 2 and 4, and
        // for n = 1 all three are 0.
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
            std::string other = name;
            other[at] = 'g';
            // The calls alternate between near-identical names on purpose. Each one follows the
            // name it could be mistaken for, which is when a remembered last name would be wrongly
            // reused.
            ASSERT_EQ(call(name), name) << n;
            ASSERT_EQ(call(other), other) << n << " at " << at;
            ASSERT_EQ(call(lua::DottedName("T", name)), "T." + name) << n;
            ASSERT_EQ(call(lua::DottedName("T", other)), "T." + other) << n << " at " << at;
        }
        ASSERT_EQ(call(name + "f"), name + "f") << n; // one byte longer
    }
    // The same bytes split in another place: "Tf.f" is not "T.ff".
    Exec("Tf = T");
    EXPECT_EQ(call(lua::DottedName("T", "ff")), "T.ff");
    // `Tf` is the same table as `T`, so looking up "f" in it gives "T.f". Without their dots both
    // names are the bytes "Tff", and a comparison that ignored the split would give "T.ff" again.
    EXPECT_EQ(call(lua::DottedName("Tf", "f")), "T.f");
    EXPECT_EQ(state.GetTop(), 0);
}

// A call by name looks the name up on every call: whatever the scripts did to any step of
// the path since the last call is what the next call sees.
TEST_F(StateTest, CallsByNameFollowTheScriptsChangesToThePath) {
    Exec(R"(
        Net = { Inner = { On = function(x) return 'first', x end } }
        function log(...) return select('#', ...) end
    )");
    struct Step {
        const char* change; // run before the call
        const char* name;
        std::vector<LuaValue> expected; // empty: no such function
    };
    // The steps build on each other, since a change stays in force for those after it; reordering
    // them changes what is tested. They replace the function, then its table, then the outermost
    // table, and go on to removed steps, steps that cannot be indexed, and steps supplied by a
    // metatable.
    const std::vector<Step> steps = {
        {"", "Net.Inner.On", {LuaValue("first"), LuaValue(1)}},
        {"Net.Inner.On = function(x) return 'entry', x end", "Net.Inner.On", {LuaValue("entry"), LuaValue(1)}},
        {"Net.Inner = { On = function() return 'table' end }", "Net.Inner.On", {LuaValue("table")}},
        {"Net = { Inner = { On = function() return 'global' end } }", "Net.Inner.On", {LuaValue("global")}},
        {"Net.Inner.On = nil", "Net.Inner.On", {}},
        {"Net.Inner = 5", "Net.Inner.On", {}},
        {"Net.Inner = setmetatable({}, { __index = { On = function() return 'meta' end } })", "Net.Inner.On",
         {LuaValue("meta")}},
        {"Net = nil", "Net.Inner.On", {}},
        {"function Net() end", "Net.Inner.On", {}},
        {"setmetatable(_G, { __index = function(_, k) if k == 'Late' then return { On = function() return 'late' end } end end })",
         "Late.On", {LuaValue("late")}},
        {"setmetatable(_G, nil)", "Late.On", {}},
        {"log = function() return 'one' end", "log", {LuaValue("one")}},
    };
    std::vector<LuaValue> results;
    const LuaValue one(1);
    for (const Step& step : steps) {
        Exec(step.change);
        log.lines.clear();
        const bool found = state.CallFunctionInto(step.name, std::span(&one, 1), results);
        // An empty `expected` stands for "not found", so a step must not use a function that
        // exists but returns nothing.
        EXPECT_EQ(found, !step.expected.empty()) << step.change;
        // `results` is carried from step to step, so a name that is not found must also clear what
        // the previous step left there.
        EXPECT_EQ(results, step.expected) << step.change;
        auto byValue = state.CallFunction(step.name, {one});
        EXPECT_EQ(byValue.has_value(), found) << step.change;
        if (byValue) {
            EXPECT_EQ(*byValue, step.expected) << step.change;
        }
        if (!found) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("Lua function ") + step.name + " does not exist"))
                << step.change;
        }
        EXPECT_EQ(state.GetTop(), 0) << step.change;
    }
}

// Results keep their kinds and their count, nils included, whatever the array held before;
// an error inside the call comes back with its message and traceback and an empty array.
TEST_F(StateTest, ResultsOfCallsByNameKeepKindsAndCounts) {
    Exec(R"(
        function shape(k)
          if k == 0 then return end
          if k == 1 then return nil, 5, nil end
          if k == 2 then return 'text', true, {}, 2.5 end
          if k == 3 then return '12', 0, false end
          return k
        end
        function fails(x) local t = nil; return t.field end
    )");
    struct Case {
        int k;
        std::vector<LuaValue::Kind> kinds;
    };
    using K = LuaValue::Kind;
    // The order makes the reused array grow, shrink, change kinds at the same length, empty and
    // fill again: 1, 4, 3, 3, 0, 1 values. Case 1 shows that nils at either end are counted, case
    // 3 that the string '12' is not turned into a number.
    const std::vector<Case> cases = {
        {4, {K::Number}},
        {2, {K::String, K::Boolean, K::Table, K::Number}},
        {1, {K::Nil, K::Number, K::Nil}},
        {3, {K::String, K::Number, K::Boolean}},
        {0, {}},
        {4, {K::Number}},
    };
    std::vector<LuaValue> results;
    for (const Case& c : cases) {
        const LuaValue arg(c.k);
        ASSERT_TRUE(state.CallFunctionInto("shape", std::span(&arg, 1), results));
        auto byValue = state.CallFunction("shape", {arg});
        ASSERT_TRUE(byValue);
        // The sizes have to match before the loop below indexes both arrays.
        ASSERT_EQ(results.size(), c.kinds.size()) << c.k;
        ASSERT_EQ(byValue->size(), c.kinds.size()) << c.k;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(results[i].GetKind(), c.kinds[i]) << c.k << " #" << i;
            EXPECT_EQ((*byValue)[i].GetKind(), c.kinds[i]) << c.k << " #" << i;
        }
    }
    EXPECT_EQ(results[0].AsNumber(), 4);
    try {
        const LuaValue arg(1);
        state.CallFunctionInto("fails", std::span(&arg, 1), results);
        ADD_FAILURE() << "no error";
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(e.Message(), "test:9: attempt to index local 't' (a nil value)");
        EXPECT_THAT(e.Traceback(), HasSubstr("stack traceback:"));
    }
    EXPECT_TRUE(results.empty());
    EXPECT_THROW(state.CallFunction("fails", {LuaValue(1)}), lua::LuaException);
    EXPECT_EQ(state.GetTop(), 0);
}

TEST_F(StateTest, CallFunctionWorksFromInsideACoroutineCallingTheHost) {
    // As Util.CallMethod does: a bound function calling back by name, with the results as a
    // sequence and nil when there is no such function.
    lua::Registry(state).Library("", "Host").Method("CallMethod", [this](const std::string& name, const lua::VarArgs& args) {
        return state.CallFunction(name, args);
    });
    Exec("function add(a, b) return a + b, 'sum' end");
    // The first resume runs to the yield and hands out 3, 'sum' and the length 2. The second
    // continues after it and returns nil for the unknown name, with `ok` true because that is no
    // error.
    auto r = Exec(R"(
        local co = coroutine.create(function()
          local t = Host.CallMethod("add", 1, 2)
          coroutine.yield(t[1], t[2], #t)
          return Host.CallMethod("missing")
        end)
        local _, a, b, n = coroutine.resume(co)
        local ok, none = coroutine.resume(co)
        return a, b, n, ok, none == nil
    )");
    EXPECT_THAT(r, ElementsAre(LuaValue(3), LuaValue("sum"), LuaValue(2), LuaValue(true), LuaValue(true)));
    EXPECT_EQ(state.GetTop(), 0);
}

TEST_F(StateTest, TheJsonModulesAreRequiredByName) {
    lua::OpenJsonModules(state);
    EXPECT_EQ(state.GetTop(), 0);
    EXPECT_EQ(Eval("require('cjson').encode({a = 1})").AsString(), "{\"a\":1}");
    EXPECT_EQ(Eval("require('cjson').decode('[1,2,3]')[3]").AsNumber(), 3);
    // Unfinished text raises an error in cjson, while cjson.safe returns nil and a message, as
    // checked next.
    EXPECT_NE(ErrorOf("require('cjson').decode('{')"), "");
    auto r = Exec("return require('cjson.safe').decode('{')");
    ASSERT_GE(r.size(), 2u);
    EXPECT_TRUE(r[0].IsNil());
    EXPECT_FALSE(r[1].AsString().empty());
    // The dot belongs to the key here: loaded modules are stored under their full name, not as
    // nested tables.
    EXPECT_TRUE(state.LoadedModules().RawGet("cjson.safe").GetKind() == LuaValue::Kind::Table);
}

TEST_F(StateTest, PrintAndTheLoggerWriteToTheSinkAndCanBeSwitchedOff) {
    Exec("print('a', 1, nil, true) LuaLogger.LogWarning('careful') LuaLogger.LogError('broken', 2)");
    // Arguments are joined with tabs, and nil and booleans are written as words. Print arrives at
    // the Info level.
    EXPECT_THAT(log.lines, ElementsAre(std::pair(LogLevel::Info, std::string("a\t1\tnil\ttrue")),
                                       std::pair(LogLevel::Warning, std::string("careful")),
                                       std::pair(LogLevel::Error, std::string("broken\t2"))));
    log.lines.clear();
    Exec("LuaLogger.SetEnabled(false) print('dropped') LuaLogger.LogError('dropped')");
    EXPECT_TRUE(log.lines.empty());
    // Scripts and host share one switch: it is turned off from Lua and read here, then turned on
    // here and read from Lua.
    EXPECT_FALSE(state.Log().Enabled());
    state.Log().SetEnabled(true);
    EXPECT_TRUE(Eval("LuaLogger.IsEnabled()").AsBool());
    state.Log().Info("from C++");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "from C++"));
}

TEST_F(StateTest, TheEngineLogSinkWritesToThatEngineOnly) {
    platform::Engine engine(TestEngineOptions(dir));
    engine.Log().SetConsoleEnabled(false);
    engine.Log().SetHistoryLimit(10);
    TempDir otherDir;
    // Created second, so a sink that wrote to the latest engine, not to the one it was given,
    // would put its lines here.
    platform::Engine other(TestEngineOptions(otherDir));
    other.Log().SetConsoleEnabled(false);
    other.Log().SetHistoryLimit(10);
    // Declared after the engine, the state is destroyed before it, so the log its sink refers to
    // outlives it. It is not started either: print and LuaLogger work without the base script.
    lua::LuaState fresh;
    fresh.Log().SetSink(lua::Logger::EngineLogSink(engine.Log()));
    fresh.DoString("print('to the engine') LuaLogger.LogWarning('w')");
    auto history = engine.Log().History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].message, "to the engine");
    EXPECT_EQ(history[0].type, platform::LogType::Log);
    EXPECT_EQ(history[1].type, platform::LogType::Warning);
    EXPECT_TRUE(other.Log().History().empty()) << "the most recent engine is not the one written to";
}

TEST_F(StateTest, StackAndLoadedModules) {
    // The table stays on the stack until the caller removes it, which SetTop(0) does below.
    state.PushLoadedModules();
    EXPECT_EQ(state.GetTop(), 1);
    EXPECT_TRUE(lua_istable(state.L(), -1));
    state.SetTop(0);
    EXPECT_EQ(state.GetTop(), 0);
    // Lua records a module that returns no value as true, hence a boolean and not a table.
    EXPECT_EQ(state.LoadedModules().RawGet("RuntimeBase").GetKind(), LuaValue::Kind::Boolean);
}

} // namespace
} // namespace velmor::test
