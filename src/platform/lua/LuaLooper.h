#pragma once
// The per-frame looper: a component that drives the scripts' beat events.
//
// Each frame, in the component's per-frame hook: LuaRuntime.deltaTime and
// LuaRuntime.unscaledDeltaTime are set to the engine's frame time and unscaled frame time,
// UpdateBeat(deltaTime, unscaledDeltaTime) is called, then released references are freed.
// In the late hook: LateUpdateBeat(). In each fixed step: LuaRuntime.fixedDeltaTime is set
// and FixedUpdateBeat(fixedDeltaTime) is called. The beat tables are the globals
// "UpdateBeat", "LateUpdateBeat" and "FixedUpdateBeat" as they are when SetLuaState runs
// (the base script defines them; scripts may replace them before the looper starts).
//
// A Lua error escaping a beat is logged through the runtime's logger (message and
// traceback) and the frame goes on; the base script's beats already report each failing
// listener on its own. Once the state is disposed the looper does nothing.
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/lua/LuaReference.h"
#include "platform/lua/LuaValue.h"

namespace velmor::platform::lua {

class LuaState;
class StateCore;

// One beat event (an event table of the base script), as C++ sees it.
class BeatEvent {
public:
    BeatEvent() = default;
    explicit BeatEvent(LuaTable event) : m_Event(std::move(event)) {}

    bool IsLive() const { return m_Event.IsLive(); }
    const LuaTable& Table() const { return m_Event; }
    // Adds `fn` as a listener called fn(self, ...) (fn(...) when self is none). Nothing
    // happens when the event or the function is not live.
    void Add(const LuaFunction& fn, const LuaTable& self);
    // Removes the listener added with the same function and self; false if none.
    bool Remove(const LuaFunction& fn, const LuaTable& self);
    int Count() const;
    void Release() { m_Event.Release(); }

private:
    LuaTable m_Event;
};

class LuaLooper : public Component {
public:
    const char* KindName() const override { return "LuaLooper"; }

    // Hands the looper its state and looks up the three beat tables.
    void SetLuaState(LuaState& state);

    BeatEvent& UpdateEvent() { return m_Update; }
    BeatEvent& LateUpdateEvent() { return m_LateUpdate; }
    BeatEvent& FixedUpdateEvent() { return m_FixedUpdate; }
    // No beat has a listener: the frame's beats would call nothing.
    bool FrameIdle() const override;

protected:
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnFixedUpdate() override;
    void OnDestroy() override;

private:
    void Drive(BeatEvent& beat, const std::vector<LuaValue>& args);
    bool Running() const;

    std::shared_ptr<StateCore> m_Core;
    LuaTable m_Runtime;
    BeatEvent m_Update, m_LateUpdate, m_FixedUpdate;
};

} // namespace velmor::platform::lua
