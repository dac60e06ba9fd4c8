#include "platform/lua/LuaLooper.h"

#include "platform/engine/Engine.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Glue.h"
#include "platform/lua/LuaState.h"

namespace velmor::platform::lua {

void BeatEvent::Add(const LuaFunction& fn, const LuaTable& self) {
    if (!m_Event.IsLive() || !fn.IsLive()) return;
    LuaFunction add = m_Event.GetFunction("Add");
    // The event goes first as the method's self, as event:Add(fn, self) would pass it in Lua.
    if (add.IsLive()) add.Call(m_Event, fn, self);
}

bool BeatEvent::Remove(const LuaFunction& fn, const LuaTable& self) {
    if (!m_Event.IsLive() || !fn.IsLive()) return false;
    LuaFunction remove = m_Event.GetFunction("Remove");
    return remove.IsLive() && remove.Invoke<bool>(m_Event, fn, self);
}

int BeatEvent::Count() const {
    if (!m_Event.IsLive()) return 0;
    LuaFunction count = m_Event.GetFunction("Count");
    return count.IsLive() ? count.Invoke<int>(m_Event) : 0;
}

void LuaLooper::SetLuaState(LuaState& state) {
    m_Core = state.SharedCore();
    m_Runtime = state.GetTable("LuaRuntime");
    m_Update = BeatEvent(state.GetTable("UpdateBeat"));
    m_LateUpdate = BeatEvent(state.GetTable("LateUpdateBeat"));
    m_FixedUpdate = BeatEvent(state.GetTable("FixedUpdateBeat"));
}

bool LuaLooper::Running() const { return m_Core && m_Core->L; }

namespace {
// Whether the beat's listener list (the base script's event table, field "list") holds any.
// A beat without one is not called: a bot's frame, one a reply, then calls no Lua for its
// three beats.
bool HasListeners(lua_State* L, const BeatEvent& beat) {
    if (!beat.IsLive()) return false;
    beat.Table().PushValue(L);
    lua_getfield(L, -1, "list");
    const bool any = !lua_istable(L, -1) || lua_objlen(L, -1) > 0; // an unknown shape counts as busy
    lua_pop(L, 2);
    return any;
}
} // namespace

bool LuaLooper::FrameIdle() const {
    if (!Running()) return true;
    lua_State* L = m_Core->L;
    return !HasListeners(L, m_Update) && !HasListeners(L, m_LateUpdate) && !HasListeners(L, m_FixedUpdate);
}

void LuaLooper::Drive(BeatEvent& beat, const std::vector<LuaValue>& args) {
    if (!beat.IsLive()) return;
    // Not a binding wrapper: a component hook, where a script error is reported, not fatal.
    try {
        // CallWith is not const and Table() returns a const handle, hence the copy; both share one
        // cell. Calling a table runs its __call metamethod.
        LuaTable table = beat.Table();
        table.CallWith(args);
    } catch (const LuaException& e) {
        m_Core->log.Error(e.what());
    }
}

void LuaLooper::OnUpdate() {
    if (!Running()) return;
    const Clock& clock = GetEngine().Time();
    double dt = clock.FrameTime(), unscaled = clock.UnscaledFrameTime();
    if (m_Runtime.IsLive()) {
        m_Runtime.RawSet("deltaTime", dt);
        m_Runtime.RawSet("unscaledDeltaTime", unscaled);
    }
    if (HasListeners(m_Core->L, m_Update)) Drive(m_Update, {dt, unscaled});
    m_Core->FreeReleased();
}

void LuaLooper::OnLateUpdate() {
    if (!Running()) return;
    if (HasListeners(m_Core->L, m_LateUpdate)) Drive(m_LateUpdate, {});
}

void LuaLooper::OnFixedUpdate() {
    if (!Running()) return;
    double step = GetEngine().Time().FixedStep();
    if (m_Runtime.IsLive()) m_Runtime.RawSet("fixedDeltaTime", step);
    if (HasListeners(m_Core->L, m_FixedUpdate)) Drive(m_FixedUpdate, {step});
}

void LuaLooper::OnDestroy() {
    m_Update.Release();
    m_LateUpdate.Release();
    m_FixedUpdate.Release();
    m_Runtime.Release();
}

} // namespace velmor::platform::lua
