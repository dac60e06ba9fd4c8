// Scripts that pull the floor from under themselves: closing the Lua manager from inside a
// call, recursing through bound functions. Each gets a Lua error; nothing is freed while it
// runs and the C stack never overflows.
#include <gtest/gtest.h>

#include "host/startup/BootFixture.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaState.h"

namespace velmor::test {
namespace {

namespace lua = platform::lua;

class LuaFaults : public BootTest {
protected:
    void SetUp() override {
        Boot(GamePackage().Place(dir, platform::RuntimePlatform::LinuxPlayer));
        ASSERT_TRUE(RunBoot());
        State().SetGlobal("luaManager", lua::LuaValue::Object(lua()));
    }
    lua::LuaState& State() { return *lua()->GetLuaState(); }
    std::string Run(const std::string& code) {
        auto r = State().DoString(code);
        return r.empty() ? std::string() : r[0].ToDisplayString();
    }
};

TEST_F(LuaFaults, ClosingTheLuaManagerFromAScriptIsRefused) {
    EXPECT_EQ(Run("local ok, e = pcall(function() luaManager:Close() end) return tostring(ok) .. ' ' .. tostring(e)")
                  .find("false"),
              0u);
    EXPECT_NE(Run("local ok, e = pcall(function() luaManager:Close() end) return e").find("cannot be closed while Lua is running"),
              std::string::npos);
    EXPECT_EQ(Run("return 1 + 1"), "2") << "the state is still whole";
    engine().StepFrames(3);
    EXPECT_TRUE(State().IsOpen());
    lua()->Close(); // from the host, outside any call, it closes
    EXPECT_EQ(lua()->GetLuaState(), nullptr);
}

TEST_F(LuaFaults, RecursionThroughBoundFunctionsEndsInAStackOverflowError) {
    struct Case {
        const char* name;
        const char* setup;
        const char* call;
    };
    const Case cases[] = {
        {"Util.CallMethod", "M = {} function M.f(n) return Velmor.Util.CallMethod('M', 'f', n + 1) end", "M.f(0)"},
        {"LuaManager.CallFunction", "function deep(n) return luaManager:CallFunction('deep', {n + 1}) end", "deep(0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.setup);
        const std::string error = Run(std::string("local ok, e = pcall(function() return ") + c.call +
                                      " end) return tostring(ok) .. ': ' .. tostring(e)");
        EXPECT_EQ(error.rfind("false: ", 0), 0u) << error.substr(0, 300);
        EXPECT_NE(error.find("stack overflow"), std::string::npos) << error.substr(0, 300);
        EXPECT_EQ(Run("return 40 + 2"), "42");
    }
}

} // namespace
// A script nesting 80,000 objects gets a Lua error where the tree would pass the depth limit;
// dumping the UI, destroying the chain and the end of the application then run as usual.
TEST_F(LuaFaults, AScriptNestingWithoutEndGetsAnErrorAndTheSceneStaysWhole) {
    const std::string error = Run(R"(
        local parent = Engine.CreateObject("chain")
        chain = parent
        local ok, e = pcall(function()
            for i = 1, 80000 do parent = Engine.CreateObject("n" .. i, parent) end
        end)
        return e)");
    EXPECT_NE(error.find("deeper than 1000 levels"), std::string::npos) << error;
    EXPECT_EQ(Run("return type(Engine.DumpUI())"), "string");
    Run("Engine.Destroy(chain)");
    engine().StepFrames(2);
}

} // namespace velmor::test
