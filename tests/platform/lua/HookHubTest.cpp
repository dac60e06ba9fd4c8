// The shared hook: several users at once, none left behind, passes over lines counted once,
// and the stop hook giving the hook back.
#include <gtest/gtest.h>

#include <map>

#include "platform/lua/HookHub.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/StopHook.h"

namespace {

using namespace velmor::platform::lua;

struct LineCounter : HookUser {
    std::map<int, int> lines;
    int entries = 0, counts = 0;
    void OnLine(lua_State*, lua_Debug* ar, bool entered) override {
        ++lines[ar->currentline];
        // The bool adds 1 when the line opens a new call and 0 otherwise, so the four passes over
        // the loop line do not count as entries.
        entries += entered;
    }
    void OnCount(lua_State*, lua_Debug*) override { ++counts; }
};

constexpr const char* kScript = R"(local function add(a, b)
  return a + b
end
local t = 0
for i = 1, 4 do t = add(t, i) end
local co = coroutine.create(function()
  coroutine.yield(1)
  return 2
end)
coroutine.resume(co) coroutine.resume(co)
return t
)";

TEST(HookHubTest, TwoUsersHearEveryPassOnceAndTheHookGoesWithTheLast) {
    LuaState state;
    HookHub& hub = HooksOf(state.L());
    LineCounter a, b;
    hub.Add(a, LUA_MASKLINE);
    // Only b asks for counts, one per 10 instructions. Both users share Lua's single hook, so the
    // hub must keep these events from a.
    hub.Add(b, LUA_MASKLINE | LUA_MASKCOUNT, 10);
    state.DoString(kScript, "@hooks.lua");
    // Line 5 once per iteration (a return from add into it is no new pass); line 7 once
    // although the coroutine yields there and resumes on it; line 10 holds two resumes.
    EXPECT_EQ(4, a.lines[5]);
    EXPECT_EQ(4, a.lines[2]);
    EXPECT_EQ(1, a.lines[7]);
    EXPECT_EQ(1, a.lines[10]);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(6, a.entries); // the chunk, add four times, the coroutine's function
    EXPECT_GT(b.counts, 0);
    EXPECT_EQ(0, a.counts);

    hub.Remove(b);
    EXPECT_TRUE(hub.Installed());
    hub.Remove(a);
    EXPECT_FALSE(hub.Installed());
    lua_Hook hook = lua_gethook(state.L());
    EXPECT_EQ(nullptr, hook);
}

struct Poller : HookUser {
    int counts = 0;
    void OnCount(lua_State*, lua_Debug*) override { ++counts; }
    // A user that returns true here lets the hub leave the JIT compiler on; LineCounter does not
    // override it.
    bool KeepsCompiler() const override { return true; }
};

TEST(HookHubTest, APollerAloneLeavesTheCompilerOnAndALineUserTurnsItOff) {
    LuaState state;
    // jit.status returns several values; the inner parentheses keep just the first, the on/off
    // flag.
    auto compiling = [&] { return state.DoString("return (jit.status())", "=status").at(0).AsBool(); };
    HookHub& hub = HooksOf(state.L());
    Poller poller;
    LineCounter lines;
    hub.Add(poller, LUA_MASKCOUNT, 1000);
    EXPECT_TRUE(compiling());
    // Compiled code does not normally run count hooks, so jit.off holds f in the interpreter. Its
    // 100,000 iterations at one count per 1000 instructions give at least 100 calls.
    state.DoString("local function f() local x = 0 for i = 1, 100000 do x = x + i end end jit.off(f) f()", "@interpreted.lua");
    EXPECT_GT(poller.counts, 0) << "the interpreter's instructions are counted";
    hub.Add(lines, LUA_MASKLINE);
    EXPECT_FALSE(compiling());
    hub.Remove(lines);
    EXPECT_TRUE(compiling()) << "the poller still hooks, the compiler is back";
    EXPECT_TRUE(hub.Installed());
    hub.Remove(poller);
    EXPECT_TRUE(compiling());
}

TEST(HookHubTest, ACompilerKeptOffStaysOffWhenTheLastLineUserLeaves) {
    LuaState state;
    auto compiling = [&] { return state.DoString("return (jit.status())", "=status").at(0).AsBool(); };
    HookHub& hub = HooksOf(state.L());
    hub.KeepCompilerOff();
    EXPECT_FALSE(compiling());
    LineCounter lines;
    hub.Add(lines, LUA_MASKLINE);
    hub.Remove(lines);
    EXPECT_FALSE(compiling());
}

TEST(HookHubTest, TheStopHookGivesTheSharedHookBack) {
    LuaState state;
    LineCounter counter;
    HooksOf(state.L()).Add(counter, LUA_MASKLINE);
    lua_Hook shared = lua_gethook(state.L());
    // A Lua state has room for one hook, so arming the stop displaces the hub's until the stop has
    // fired.
    ArmStopHook(state.L(), "stopped here", StopMode::Once);
    EXPECT_NE(shared, lua_gethook(state.L()));
    EXPECT_THROW(state.DoString("local x = 0 for i = 1, 1e9 do x = x + i end", "@spin.lua"), std::exception);
    EXPECT_EQ(shared, lua_gethook(state.L())) << "the stop disarmed itself and put the shared hook back";
    // Starts from an empty map, so the exact comparison below sees nothing but the two lines of
    // after.lua.
    counter.lines.clear();
    state.DoString("local y = 1\nlocal z = 2\n", "@after.lua");
    EXPECT_EQ((std::map<int, int>{{1, 1}, {2, 1}}), counter.lines);
    // The counter is declared after the state and so destroyed before it; it leaves the hub while
    // both still exist.
    HooksOf(state.L()).Remove(counter);
}

} // namespace
