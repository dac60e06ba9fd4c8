// The scripts' face of Util and LogWriter, driven from a real Lua state.
#include <gtest/gtest.h>

#include <cmath>

#include "DiagnosticsFixture.h"
#include "host/diagnostics/LogWriter.h"
#include "host/bind/Bindings.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Registry.h"

namespace velmor {
namespace {

namespace lua = platform::lua;

// Runs short Lua chunks against the bound Util and LogWriter and checks what scripts get back. The
// constructor registers the classes in a Lua state owned by the fixture, so each test starts with
// fresh globals. Eval turns an expression into a chunk by putting "return " before it and hands
// back the first result, while ErrorOf runs a chunk for its error text. Globals set by one chunk
// stay visible to the later chunks of the same test, which the scene test relies on.
class LuaUtilTest : public test::DiagnosticsTest {
protected:
    LuaUtilTest() {
        lua::Registry r(state);
        BindExportedClasses(r);
    }
    lua::LuaValue Eval(const std::string& expression) {
        auto results = state.DoString("return " + expression);
        // An expression that yields no result at all counts as nil here, so such a call can be
        // compared with LuaValue().
        return results.empty() ? lua::LuaValue() : results[0];
    }
    std::string ErrorOf(const std::string& code) {
        try {
            state.DoString(code);
        } catch (const lua::LuaException& e) {
            return e.Message();
        }
        // A chunk that runs through gives this text, which contains none of the expected messages,
        // so a missing error fails the search.
        return "(no error)";
    }
    lua::LuaState state;
};

TEST_F(LuaUtilTest, UtilMembersFromScripts) {
    struct Case { const char* expression; lua::LuaValue expected; };
    // The doubled backslashes leave the escapes for Lua to read: its decimal 240 159 152 128 are
    // the bytes F0 9F 98 80 of the expected text. Random(4, 5) can only give 4 because the upper
    // whole-number bound is excluded.
    const Case cases[] = {
        {"Velmor.Util.Int(2.5)", 2},
        {"Velmor.Util.Int(-2.5)", -2},
        {"Velmor.Util.Int('12')", 12},
        {"Velmor.Util.Long(3.5)", 4},
        {"Velmor.Util.Uid('a_b_c')", "c"},
        {"Velmor.Util.Uid('abc_')", ""},
        {"Velmor.Util.md5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
        {"Velmor.Util.Random(4, 5)", 4},
        {"Velmor.Util.GetPlatformName()", "Android"},
        {"Velmor.Util.GetUUIDInIOS()", ""},
        {"Velmor.Util.SystemLanguage", "English"},
        {"Velmor.Util.NetAvailable", true},
        {"Velmor.Util.IsWifi", true},
        {"Velmor.Util.readJson('nobody')", nullptr},
        {"Velmor.Util.decryptStr(Velmor.Util.encryptStr('\\240\\159\\152\\128 hi'))", "\xF0\x9F\x98\x80 hi"},
        {"#Velmor.Util.encryptStr('')", 128},
        {"select('#', Velmor.Util.GetFinalPath('a.bndl'))", 2},
        {"Velmor.Util.New() ~= nil", true},
        {"Velmor.StringParser == nil and StringParser == nil and LogWriter.ZipUtility == nil", true},
    };
    for (const Case& c : cases) {
        lua::LuaValue got = Eval(c.expression);
        // Whole numbers are compared by numeric value, so a result that Lua holds as another kind
        // of number still matches. The remaining kinds are compared as LuaValue.
        if (c.expected.GetKind() == lua::LuaValue::Kind::Integer) EXPECT_EQ(got.AsNumber(), c.expected.AsNumber()) << c.expression;
        else EXPECT_EQ(got, c.expected) << c.expression << " gave " << got.ToDisplayString();
    }
    // 1.125 is exact in binary and so a true tie, which goes to the even 1.12. The tolerance
    // covers the step from float to Lua's double.
    EXPECT_NEAR(Eval("Velmor.Util.Float(1.125)").AsNumber(), 1.12, 1e-6);
    const double x = Eval("Velmor.Util.Random(0.5, 0.75)").AsNumber();
    EXPECT_TRUE(x >= 0.5 && x <= 0.75) << x;

    state.DoString("Velmor.Util.writeJson('{\"a\":1}', 'dev')");
    EXPECT_EQ(Eval("Velmor.Util.readJson('dev')"), lua::LuaValue("{\"a\":1}"));
}

TEST_F(LuaUtilTest, FailuresReachTheScriptAsLuaErrors) {
    struct Case { const char* code; const char* message; };
    const Case cases[] = {
        {"Velmor.Util.Int('1.5')", "Input string was not in a correct format."},
        {"Velmor.Util.Int({})", "Object must implement IConvertible."},
        {"Velmor.Util.decryptStr('not a cipher text')", "not Base64"},
        {"Velmor.Util.md5file('/nonexistent/file')", "md5file() fail, error:"},
        {"Velmor.Util.New(1)", "invalid arguments to ctor method: Velmor.Util.New"},
        {"Velmor.Util.Uid()", "invalid arguments to method: Velmor.Util.Uid"},
        {"LogWriter.OnLog('m', '', 9)", "no log kind 9"},
    };
    // The message is searched for within the error, since Lua may put text around it. The chunk
    // runs a second time only when the check fails, to show what it gave.
    for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code << ": " << ErrorOf(c.code);
}

TEST_F(LuaUtilTest, SceneLookupsFromScripts) {
    state.DoString(R"(
        root = Engine.CreateObject("root")
        a = Engine.CreateObject("a", root)
        b = Engine.CreateObject("b", a)
        Engine.CreateObject("c", root)
    )");
    EXPECT_EQ(Eval("Velmor.Util.Child(root, 'a/b').name"), lua::LuaValue("b"));
    // No .name here: indexing the nil result would raise an error instead of giving nil.
    EXPECT_EQ(Eval("Velmor.Util.Child(root, 'nothing')"), lua::LuaValue());
    EXPECT_EQ(Eval("Velmor.Util.Peer(a, 'c').name"), lua::LuaValue("c"));
    state.DoString("Velmor.Util.ClearChild(root)");
    // The count is read after one engine step, so that destruction put off to the end of a frame
    // has taken place.
    engine().Step();
    EXPECT_EQ(Eval("root.childCount"), lua::LuaValue(0));
}

TEST_F(LuaUtilTest, LogWriterFromScripts) {
    state.DoString("LogWriter.Init() LogWriter.LuaPrint('from a script') LogWriter.OnLog('bad', 'trace', 2)");
    // The script has not closed the log, so both entries must already be readable from the file
    // when the calls return.
    const std::string text = test::ReadFile(LogWriter::LogFilePath(0));
    EXPECT_NE(text.find("\t: from a script\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tError: bad\ntrace\n"), std::string::npos) << text;
    EXPECT_EQ(Eval("LogWriter.CompressLog()"), lua::LuaValue(Persistent() + "/log.zip"));
    EXPECT_EQ(Eval("LogWriter.New() ~= nil"), lua::LuaValue(true));
}

} // namespace
} // namespace velmor
