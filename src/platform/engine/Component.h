#pragma once
// Components: behaviour attached to a scene object. The engine calls their hooks in this
// guaranteed order (see Engine.h for where each falls in the frame):
//   OnCreate        once, inside the call that adds the component (or, on an inactive
//                   object, when the object first becomes active in the hierarchy);
//   OnEnable        each time the component becomes enabled and active in the hierarchy;
//   OnStart         once, before the component's first per-frame step;
//   OnFixedUpdate   each fixed step;  OnUpdate each frame;  OnLateUpdate each frame, later;
//   OnDisable       each time it stops being enabled and active;
//   OnDestroy       once, when destroyed (only if OnCreate ran);
//   OnApplicationPause(paused) when the application is paused or resumed;
//   OnParentChanged  after the object or one of its ancestors moved under another parent.
// The per-frame hooks (OnUpdate, OnLateUpdate, OnFixedUpdate) are called from one list per
// hook, which holds only the components that answer it: the empty default of each takes its
// component off that list the first time it runs. An override need not call the default (and
// one that does is taken off the list too).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/ComponentPool.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace velmor::platform {

class Engine;
class SceneObject;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& Owner() const { return *m_Owner; }
    Ref<SceneObject> OwnerRef() const;
    Engine& GetEngine() const { return *m_Engine; }

    // Enabled by default. Toggling runs OnEnable/OnDisable when the object is active.
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy, with OnEnable delivered.
    bool IsActiveAndEnabled() const { return m_LiveEnabled; }

    std::string ToString() const override;
    const char* KindName() const override { return "Component"; }

    // Components made one after another lie one after another in memory (ComponentPool.h).
    static void* operator new(std::size_t bytes) { return component_pool::Allocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { component_pool::Free(block, bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t align) { return ::operator new(bytes, align); }
    static void operator delete(void* block, std::size_t bytes, std::align_val_t align) noexcept {
        ::operator delete(block, bytes, align);
    }

    // --- routines --------------------------------------------------------------------
    // Runs the routine's first step inside this call. On a component that is not active
    // and enabled the routine is not started (an empty handle is returned).
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle) { handle.Stop(); }
    // Stops every routine running on this component.
    void StopAllRoutines();
    size_t RunningRoutineCount() const;

    // --- call by name ----------------------------------------------------------------
    // Methods reachable by name for Invoke/InvokeRepeating.
    void DefineMethod(const std::string& name, std::function<void()> method);
    // Calls `name` now; false (and nothing called) when it is not defined.
    bool CallMethod(const std::string& name);
    // Calls `name` once after `delay` seconds of scaled time.
    void Invoke(const std::string& name, double delay);
    // Calls `name` after `delay`, then every `period` seconds (period <= 0: once).
    void InvokeRepeating(const std::string& name, double delay, double period);
    // Cancels the pending calls of `name`, or of every name when it is empty.
    void CancelInvoke(const std::string& name = {});
    bool IsInvoking(const std::string& name = {}) const;

    // A component whose frame hooks (OnUpdate, OnLateUpdate, OnFixedUpdate) and pending Invoke
    // calls would find nothing to do in the next frame says so here, so an engine with nothing
    // else to do may wait for I/O instead of stepping (Engine::HasFrameWork). Asked of
    // components that override a frame hook or have a call pending; the default keeps them
    // stepped every frame.
    virtual bool FrameIdle() const { return false; }

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnUpdate();
    virtual void OnLateUpdate();
    virtual void OnFixedUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnParentChanged() {}

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;
    friend struct RoutineState;

    // Lifecycle driven by the scene object and the engine.
    void Attach(SceneObject* owner, Engine* engine);
    void RefreshLive();  // delivers OnCreate/OnEnable/OnDisable to match the current state
    void KillRoutines();
    void DestroyNow();   // OnDisable, OnDestroy, routines and invokes gone, handles none

    // This component's slots in the engine's lists (ComponentList): one per per-frame hook,
    // then the one awaiting OnStart.
    std::array<uint32_t, 4> m_ListSlots{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};

    SceneObject* m_Owner = nullptr;
    Engine* m_Engine = nullptr;
    size_t m_RegistryIndex = 0;
    bool m_Enabled = true;
    bool m_LiveEnabled = false;
    bool m_Created = false;
    bool m_Started = false;
    bool m_FrameHooked = false; // overrides a frame hook (set when registered)
    bool m_Destroying = false;
    bool m_PendingDestroy = false;

    // What only some components use lives apart, made on first use: the per-frame hook
    // passes then walk small components, a few to a cache line's worth of memory more.
    struct Extras {
        std::vector<std::shared_ptr<RoutineState>> routines;
        // Finished routines are swept out once the list doubles past its last live size, so
        // starting n routines costs O(n) in all, not a full sweep per start.
        std::size_t routineSweepAt = 16;
        std::map<std::string, std::function<void()>> methods;
    };
    Extras& GetExtras() {
        if (!m_Extras) m_Extras = std::make_unique<Extras>();
        return *m_Extras;
    }
    // The method called `name`, copied (it may redefine itself while it runs); empty when none.
    std::function<void()> FindMethod(const std::string& name) const;
    std::unique_ptr<Extras> m_Extras;
};

} // namespace velmor::platform
