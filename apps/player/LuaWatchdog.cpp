#include "LuaWatchdog.h"

#include "StopSignals.h"

namespace velmor::player {

namespace {
// Instructions between two looks at the clock: about 0.1 ms of interpreted Lua.
constexpr int kHookInstructions = 100000;
thread_local LuaWatch* t_Watch = nullptr;
} // namespace

LuaWatch::LuaWatch(Clock::time_point deadline) : m_Deadline(deadline), m_Outer(t_Watch) { t_Watch = this; }

LuaWatch::~LuaWatch() { t_Watch = m_Outer; }

void LuaWatch::Arm(lua_State* L) {
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, &LuaWatch::Hook, LUA_MASKCOUNT, kHookInstructions);
}

void LuaWatch::Hook(lua_State* L, lua_Debug*) {
    LuaWatch* w = t_Watch;
    if (!w) return;
    if (StopSignal() == 0 && Clock::now() < w->m_Deadline) return;
    w->m_Fired = true;
    luaL_error(L, StopSignal() ? "the swarm was stopped while this script ran" : "limit reached (--timeout) while this script ran");
}

} // namespace velmor::player
