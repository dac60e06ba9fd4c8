#include "LuaWatchdog.h"

#include "StopSignals.h"
#include "platform/lua/HookHub.h"

namespace velmor::player {

namespace {
// Instructions between two looks at the clock: about 0.1 ms of interpreted Lua.
constexpr int kHookInstructions = 100000;
thread_local LuaWatch* t_Watch = nullptr;

// The watch as a user of the state's shared hook, beside a debugger or coverage.
struct WatchHook : platform::lua::HookUser {
    void OnCount(lua_State* L, lua_Debug* ar) override { LuaWatch::Hook(L, ar); }
};
WatchHook g_WatchHook;
} // namespace

LuaWatch::LuaWatch(Clock::time_point deadline) : m_Deadline(deadline), m_Outer(t_Watch) { t_Watch = this; }

LuaWatch::~LuaWatch() { t_Watch = m_Outer; }

void LuaWatch::Arm(lua_State* L) {
    platform::lua::HooksOf(L).Add(g_WatchHook, LUA_MASKCOUNT, kHookInstructions); // the compiler goes off with it
}

void LuaWatch::Hook(lua_State* L, lua_Debug*) {
    LuaWatch* w = t_Watch;
    if (!w) return;
    if (StopSignal() == 0 && Clock::now() < w->m_Deadline) return;
    w->m_Fired = true;
    luaL_error(L, StopSignal() ? "the swarm was stopped while this script ran" : "limit reached (--timeout) while this script ran");
}

} // namespace velmor::player
