#pragma once
// The headless engine: clock, scene, log, stored settings, platform profile, random source
// and the frame loop. The engine is the platform half of one application (the host's
// AppContext owns it); there is no current engine: whoever needs one is given it. Several
// engines may live in one process at once.
//
// Order of one frame (Step):
//   0. fixed clock, while real I/O is pending: wait until virtual time is not ahead of real
//      time (see Clock);
//   1. the clock advances; early frame hooks run (web request polling, ...);
//   2. fixed steps: for each due step, OnFixedUpdate of every live component;
//   3. queued input events (PostInput), in posting order, then the input hooks (the UI
//      event system delivers pointer events here);
//   4. OnStart of components that are live and not started yet (once each);
//   5. OnUpdate of every live, started component, in creation order;
//   6. hooks before routines (tweens advance here); routines waiting a frame, seconds or a
//      condition; due Invoke calls;
//   7. OnLateUpdate of every live, started component;
//   8. routines waiting for the end of the frame;
//   9. deferred destruction (Scene::Destroy);
//  10. real-time clock only: sleep out the frame budget.
// Destruction (step 9, Scene::DestroyImmediate, the end of the application): an object's
// components run OnDisable and OnDestroy newest first, so a component still finds the ones
// added before it alive; then the object's children are destroyed. The scene's end
// destroys its root objects newest first too.
//
// Only the main thread (the one that steps frames) may touch the scene, components and
// routines. PostInput, the log and Quit are safe from any thread.
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/AsideThread.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reactor.h"
#include "platform/engine/ComponentList.h"
#include "platform/engine/FramePhases.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/log/EngineLog.h"
#include "platform/profile/InstallSettings.h"
#include "platform/profile/PlatformProfile.h"
#include "platform/storage/StoredSettings.h"

namespace velmor::platform {

struct EngineOptions {
    PlatformProfile profile = PlatformProfile::Defaults();
    InstallSettings installSettings;
    ClockKind clock = ClockKind::Fixed;
    std::optional<uint64_t> randomSeed;
    // Stored settings file; empty: "settings.db" in the persistent data folder.
    std::string settingsFile;
    // Fixed clock: hold virtual time to real time while real I/O is pending.
    bool holdForIo = true;
    // The persistent data folder is thrown away after the run: its stored settings are never
    // synced to the disk.
    bool throwawayData = false;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Clock& Time() { return m_Clock; }
    const Clock& Time() const { return m_Clock; }
    EngineLog& Log() { return m_Log; }
    Scene& GetScene() { return *m_Scene; }
    PlatformProfile& Profile() { return m_Profile; }
    const PlatformProfile& Profile() const { return m_Profile; }
    InstallSettings& Installation() { return m_Install; }
    Random& Rand() { return m_Random; }
    // Opened on first use (the persistent data folder is created if missing).
    StoredSettings& Settings();
    // Starts opening the stored settings on a helper thread, so that the opening overlaps
    // the work before their first use; Settings() then waits for it and raises its error.
    void OpenSettingsAhead();

    // --- frame loop --------------------------------------------------------------------
    void Step();
    void StepFrames(int64_t count);
    // Steps frames until `done` holds or `maxFrames` frames have run; returns done().
    bool StepUntil(const std::function<bool()>& done, int64_t maxFrames);
    // Like StepUntil, for work on real threads (sockets, HTTP): between frames it yields
    // the processor briefly; gives up after `realSeconds` of wall time.
    bool StepUntilReal(const std::function<bool()>& done, double realSeconds);
    // Runs frames until Quit, or until the limit (frames <= 0 and seconds <= 0: no limit;
    // seconds count engine time).
    void Run(int64_t maxFrames = 0, double maxSeconds = 0);

    // A process exit code is 0..255: any other code quits with 1 (never a success by wrapping).
    void Quit(int exitCode = 0);
    // The code a script's number quits with: itself when a whole number in 0..255, else 1.
    static int ExitCodeOf(double code) { return code >= 0 && code <= 255 && code == static_cast<int>(code) ? static_cast<int>(code) : 1; }
    bool QuitRequested() const { return m_QuitRequested.load(); }
    int ExitCode() const { return m_ExitCode.load(); }

    // Queues an input event for step 3 of the next frame. Thread-safe.
    void PostInput(std::function<void()> event);

    enum class HookPoint { EarlyFrame, Input, BeforeRoutines, AfterLateUpdate, EndOfFrame };
    using HookId = int;
    // Engine services (web requests, tweens) run here each frame, in registration order.
    // `busy` says whether the hook has work for the next frame; without it the hook always
    // has (see HasFrameWork).
    HookId AddFrameHook(HookPoint point, std::function<void()> hook, std::function<bool()> busy = {});
    void RemoveFrameHook(HookId id);

    // Real I/O in flight (a transfer, a connection attempt): each watch says whether its
    // subsystem has some. Main thread only; the watches are asked before each frame, and
    // again while a frame waits for the wall clock.
    HookId AddIoWatch(std::function<bool()> pending);
    void RemoveIoWatch(HookId id);
    bool IoPending() const;
    // Seconds of wall time before the next Step may begin without waiting (0: at once).
    // Step waits them out itself; a scheduler of many engines may step another one meanwhile.
    double DelayBeforeNextFrame() { return m_Clock.DelayBeforeFrame(IoPending()); }

    // --- waiting for work (EngineIdle.cpp) -----------------------------------------------
    // The I/O reactor of the thread that made the engine: its sockets are registrations there.
    Reactor& IoReactor() { return *m_Reactor; }
    // Whether the next frame has anything to do: input posted, a component to start, a
    // component whose frame hooks have work (Component::FrameIdle), a routine waiting a frame,
    // the end of a frame or a condition, a frame hook that is busy, a quit. A routine waiting
    // seconds and a due Invoke are timers: on the fixed clock they are work (engine time runs
    // free towards them, as it always has); on the real-time clock NextTimerDelay says when.
    // When there is none, a frame would only advance time: a scheduler may leave the engine
    // until I/O or a timer wakes it.
    bool HasFrameWork();
    // Real-time clock: wall seconds until the first timer is due (infinity when none).
    double NextTimerDelay() const;
    // HasFrameWork, or a timer due now.
    bool FrameDue();
    // Called on the engine's thread when work came from outside a frame: I/O the reactor
    // handled for this engine, input posted from another thread. Subsystems call NoteWork; a
    // scheduler of many engines sets the listener to learn which engine to step.
    void NoteWork();
    void SetWorkListener(std::function<void()> listener) { m_WorkListener = std::move(listener); }
    // For a loop that steps one engine: when the next frame has no work, sleeps in the reactor
    // until I/O, a posted input, the next timer (real-time clock) or `maxSeconds`, whichever
    // comes first. Returns whether a frame should run now (false: the wait ran out with nothing
    // to do). On the real-time clock it waits at most a third of a second, and a frame runs
    // after it, so engine time keeps up with the wall clock.
    bool WaitForWork(double maxSeconds);
    // Engines stepped by a scheduler that polls their reactor itself: Step does not poll it.
    void SetReactorPolledOutside(bool outside) { m_ReactorOutside = outside; }
    // Watchers of the frame's phases (see FramePhases.h); the engine does not own them.
    void AddPhaseWatcher(FramePhaseWatcher* watcher);
    void RemovePhaseWatcher(FramePhaseWatcher* watcher);

    // Application pause/resume: OnApplicationPause on every created component.
    void SetApplicationPaused(bool paused);
    bool ApplicationPaused() const { return m_Paused; }

    // Per-engine state of the engine's own layers (the UI event system, the renderer, the
    // tween driver, the mixer): one T per engine, created on first use (with the engine as
    // argument when T takes one), destroyed with the engine after the scene's objects.
    // Main thread only.
    template <class T>
    T& Service() {
        auto& owned = m_Services[std::type_index(typeid(T))];
        if (!owned) {
            if constexpr (std::is_constructible_v<T, Engine&>) owned = std::make_shared<T>(*this);
            else owned = std::make_shared<T>();
            m_ServiceOrder.push_back(owned);
        }
        return *static_cast<T*>(owned.get());
    }
    // The state when it exists, else nullptr (never creates it).
    template <class T>
    T* FindService() {
        auto it = m_Services.find(std::type_index(typeid(T)));
        return it == m_Services.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // A new scene: destroys every root not marked to survive and restarts the time since
    // the scene was loaded.
    void LoadScene();

    // --- used by components and routines ------------------------------------------------
    void RegisterComponent(Component* c);
    void UnregisterComponent(Component* c);
    // A component that became live before its first OnStart.
    void AwaitStart(Component* c);
    // Whether the per-frame hooks call it: live and started.
    void SetCalledEachFrame(Component* c, bool on);
    // A component that does not answer the hook (its empty default ran) leaves its list.
    enum class FrameHook { Update, LateUpdate, FixedUpdate };
    void DropFrameHook(Component* c, FrameHook hook);
    void ScheduleRoutine(const std::shared_ptr<RoutineState>& r);
    struct InvokeEntry {
        Ref<Component> target;
        std::string name;
        double due;
        double period;
    };
    void AddInvoke(InvokeEntry entry);
    std::vector<InvokeEntry>& Invokes() { return m_Invokes; }
    size_t LiveComponentCount() const;
    // Whether any live component passes `test`.
    bool AnyComponent(const std::function<bool(const Component&)>& test) const;
    // Invokes due later (Component::Invoke) of any component but `besides`: work a later frame will run.
    bool InvokesWaiting(const Component* besides = nullptr) const;
    // Instance ids of this engine's objects: 1, 2, 3, ... in creation order. Thread-safe.
    int64_t NextObjectId() { return m_NextObjectId.fetch_add(1, std::memory_order_relaxed); }

private:
    void WaitBeforeFrame();
    static bool OverridesFrameHooks(Component* c);
    void RunFixedSteps();
    void RunInputEvents();
    void RunStarts();
    // Calls `hook` on every live, started component of `list`, in creation order.
    template <class Fn>
    void RunComponentHook(ComponentList& list, Fn&& hook);
    void RunRoutines(bool endOfFrame);
    void RunInvokes();
    void RunHooks(HookPoint point);
    void CompactRegistry();
    void CompactHookLists();
    void EnterPhase(FramePhase phase) {
        if (!m_PhaseWatchers.empty()) [[unlikely]]
            for (auto* w : m_PhaseWatchers) w->Enter(phase);
    }

    Clock m_Clock;
    EngineLog m_Log;
    PlatformProfile m_Profile;
    InstallSettings m_Install;
    Random m_Random;
    std::string m_SettingsFile;
    bool m_ThrowawayData = false;
    std::unique_ptr<StoredSettings> m_Settings;
    std::future<std::unique_ptr<StoredSettings>> m_SettingsAhead;
    std::unique_ptr<AsideThread> m_SettingsOpener;
    std::unique_ptr<Scene> m_Scene;

    std::vector<Component*> m_Components; // creation order; nullptr where one was removed
    size_t m_RemovedComponents = 0;
    // Per hook, the components that may answer it; then those live and waiting for OnStart.
    template <size_t I>
    static uint32_t& ListSlot(Component* c) { return c->m_ListSlots[I]; }
    ComponentList m_UpdateList{ListSlot<0>}, m_LateUpdateList{ListSlot<1>}, m_FixedUpdateList{ListSlot<2>};
    ComponentList m_AwaitingStart{ListSlot<3>};
    bool m_AwaitingStartSorted = true;
    std::vector<std::shared_ptr<RoutineState>> m_Waiting, m_WaitingEndOfFrame;
    std::vector<InvokeEntry> m_Invokes;

    struct Hook {
        HookId id;
        HookPoint point;
        std::function<void()> fn;
        std::function<bool()> busy;
    };
    std::vector<Hook> m_Hooks;
    std::vector<std::pair<HookId, std::function<bool()>>> m_IoWatches;
    std::vector<FramePhaseWatcher*> m_PhaseWatchers;
    HookId m_NextHookId = 1;

    std::mutex m_InputMutex;
    std::deque<std::function<void()>> m_Input;
    std::atomic<bool> m_InputQueued{false};

    Reactor* m_Reactor;
    std::thread::id m_Thread; // the engine's own thread (the reactor's)
    // Reached by posts from other threads; ends with the engine so a late post does nothing.
    std::shared_ptr<Engine*> m_Self;
    std::function<void()> m_WorkListener;
    bool m_ReactorOutside = false;

    std::atomic<bool> m_QuitRequested{false};
    std::atomic<int> m_ExitCode{0};
    bool m_Paused = false;
    std::atomic<int64_t> m_NextObjectId{1};
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_Services;
    std::vector<std::shared_ptr<void>> m_ServiceOrder; // destroyed newest first
};

} // namespace velmor::platform
