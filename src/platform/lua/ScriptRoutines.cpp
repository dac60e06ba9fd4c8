/*
 * Connects waiting Lua coroutines to engine routines. A script's wait enters through
 * ScheduleThunk, Schedule checks it and starts WaitThenResume on the host component, and once the
 * wait is over that routine calls LuaRuntime.ResumeRoutine with the coroutine and its id. The
 * LuaRuntime table must exist before RegisterScriptRoutines runs, since the function is stored in
 * it.
 */
#include "platform/lua/ScriptRoutines.h"

#include <cmath>

#include "platform/engine/Routine.h"
#include "platform/lua/CallGuard.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Glue.h"
#include "platform/lua/LuaState.h"

namespace velmor::platform::lua {

namespace {
struct RoutineHost : BindingBase {
    StateCore* core = nullptr;
    Ref<Component> host;
};

// Holds the coroutine until its wait is over, then hands it to LuaRuntime.ResumeRoutine.
Routine WaitThenResume(bool frames, double amount, LuaReference co, double id) {
    if (frames) {
        // Fractions are cut and anything below 1 still waits one frame: 2.7 gives 2, 0 gives 1.
        int n = amount >= 1 ? static_cast<int>(amount) : 1;
        for (int i = 0; i < n; ++i) co_await NextFrame{};
    } else {
        co_await WaitSeconds{amount};
    }
    // The state may have closed during the wait; L would then be null.
    if (!co.IsLive()) co_return;
    lua_State* L = co.Core()->L;
    lua_getglobal(L, "LuaRuntime");
    LuaValue runtime = LuaValue::FromStack(L, *co.Core(), -1);
    lua_pop(L, 1);
    LuaFunction resume = runtime.AsTable().RawGet("ResumeRoutine").AsFunction();
    if (resume.IsLive()) resume.Call(co, id);
}

// LuaRuntime.ScheduleRoutine(co, id, kind, amount)
int Schedule(lua_State* L, void* data) {
    auto& h = *static_cast<RoutineHost*>(data);
    if (lua_type(L, 1) != LUA_TTHREAD) throw ArgumentError("ScheduleRoutine: a coroutine was expected");
    double id = lua_tonumber(L, 2);
    size_t n = 0;
    const char* kind = lua_tolstring(L, 3, &n);
    double amount = lua_tonumber(L, 4);
    bool frames = kind && std::string_view(kind, n) == "step";
    // WaitThenResume may cast the amount to int, which is undefined for NaN and infinity.
    if (!std::isfinite(amount)) throw ArgumentError("coroutine wait: the amount must be a finite number");
    Component* host = h.host.Get();
    if (!host) throw NullObjectError("coroutine wait: the routine host has been destroyed");
    RoutineHandle started = host->StartRoutine(WaitThenResume(frames, amount, LuaReference(h.core->shared_from_this(), L, 1), id));
    if (!started) throw NullObjectError("coroutine wait: the routine host is not active");
    return 0;
}

int ScheduleThunk(lua_State* L) {
    return CallGuarded(L, &Schedule, lua_touserdata(L, lua_upvalueindex(1)));
}
} // namespace

void RegisterScriptRoutines(LuaState& state, Component& host) {
    lua_State* L = state.L();
    RoutineHost* raw = state.Core().Make<RoutineHost>();
    raw->core = &state.Core();
    raw->host = Ref<Component>(&host);
    lua_getglobal(L, "LuaRuntime");
    // The raw pointer stays valid for the closure because the core owns the binding and drops it
    // only after lua_close.
    lua_pushlightuserdata(L, raw);
    lua_pushcclosure(L, ScheduleThunk, 1);
    lua_setfield(L, -2, "ScheduleRoutine");
    lua_pop(L, 1);
}

} // namespace velmor::platform::lua
