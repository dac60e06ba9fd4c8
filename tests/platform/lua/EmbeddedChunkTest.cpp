// The runtime's own scripts are built in as bytecode: they load without parsing, keep their
// chunk names and lines, and load from their source when the bytecode is of another LuaJIT.
#include <gmock/gmock.h>
#include <lua.hpp>

#include "LuaTestSupport.h"
#include "platform/lua/EmbeddedChunk.h"

namespace velmor::test {
namespace {

using ::testing::HasSubstr;

class EmbeddedChunkTest : public LuaStateTest {
protected:
    // Loads `chunk`, calls it and returns its one result (or the load error) as text.
    std::string Run(const lua::EmbeddedChunk& chunk) {
        lua_State* L = state.L();
        const int top = lua_gettop(L);
        std::string out;
        if (lua::LoadEmbedded(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) out = "error: ";
        const char* text = lua_tostring(L, -1);
        out += text ? text : luaL_typename(L, -1);
        lua_settop(L, top);
        return out;
    }
    std::string Bytecode(const std::string& source, const std::string& name) {
        return Eval("string.dump(assert(loadstring(" + Quoted(source) + ", " + Quoted(name) + ")))").AsString();
    }
    // A long string drops a line break right after its opening bracket: one is added.
    static std::string Quoted(const std::string& s) { return "[==[\n" + s + "]==]"; }
};

TEST_F(EmbeddedChunkTest, BytecodeOrSourceTheChunkRunsUnderItsNameAndLines) {
    // The bytecode tells itself apart from the source, to show which of them ran.
    const std::string source = "\nlocal i = debug.getinfo(1, 'Sl')\nreturn i.source .. ':' .. i.currentline";
    const std::string good = Bytecode(source + " .. ' bytecode'", "=sample");
    std::string foreign = good;
    foreign[3] = static_cast<char>(foreign[3] + 1); // the format version of another LuaJIT
    struct Case {
        const char* what;
        std::string bytecode;
        const char* result;
    } cases[] = {{"bytecode", good, "=sample:2 bytecode"},
                 {"foreign bytecode", foreign, "=sample:2"},
                 {"no bytecode", "", "=sample:2"}};
    for (const Case& c : cases) {
        const lua::EmbeddedChunk chunk{"=sample", source, c.bytecode};
        EXPECT_EQ(Run(chunk), c.result) << c.what;
    }
}

TEST_F(EmbeddedChunkTest, ASourceThatDoesNotParseReportsItsErrorWhenTheBytecodeCannotLoad) {
    const lua::EmbeddedChunk chunk{"=broken", "return (", "\x1bLJ\x7f"};
    EXPECT_THAT(Run(chunk), HasSubstr("error: broken:1:"));
}

TEST_F(EmbeddedChunkTest, TheBuiltInScriptsKeepTheirNamesInTracebacks) {
    Exec("ev = event('e', true) ev:Add(function() error('boom') end)");
    Exec("ev()");
    EXPECT_TRUE(log.Contains(lua::LogLevel::Error, "RuntimeBase.lua:")) << "the safe event's traceback";
    EXPECT_EQ(Eval("debug.getinfo(event, 'S').source").AsString(), "@RuntimeBase.lua");
}

} // namespace
} // namespace velmor::test
