#include "platform/engine/Engine.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace velmor::platform {

namespace {
// A hook that throws must not stop the frame: log it as the engine would.
template <class Fn>
void Guarded(Engine& engine, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        engine.Log().Exception(e.what(), "");
    } catch (...) {
        engine.Log().Exception("unknown exception", "");
    }
}
} // namespace

Engine::Engine(EngineOptions options)
    : m_Clock(options.clock),
      m_Profile(std::move(options.profile)),
      m_Install(std::move(options.installSettings)),
      m_Random(options.randomSeed ? *options.randomSeed : std::random_device{}()),
      m_SettingsFile(std::move(options.settingsFile)), m_ThrowawayData(options.throwawayData),
      m_Reactor(&Reactor::ForThisThread()),
      m_Thread(std::this_thread::get_id()),
      m_Self(std::make_shared<Engine*>(this)) {
    m_Clock.SetHoldForIo(options.holdForIo);
    m_Scene = std::make_unique<Scene>(*this);
}

Engine::~Engine() {
    // Application end: objects go first, with their hooks, while the engine is whole.
    m_Scene.reset();
    m_Waiting.clear();
    m_WaitingEndOfFrame.clear();
    // Services go after the objects that used them, newest first.
    m_Services.clear();
    while (!m_ServiceOrder.empty()) m_ServiceOrder.pop_back();
}

namespace {
std::unique_ptr<StoredSettings> OpenSettings(std::string file, const std::string& dataFolder, bool throwaway) {
    // A fresh data folder removed after the run keeps its settings in memory: no other process
    // reads them, and making the file costs a create and an SQLite open at every start.
    if (file.empty() && throwaway) return std::make_unique<StoredSettings>(":memory:");
    if (file.empty()) {
        std::filesystem::create_directories(dataFolder);
        file = dataFolder + "/settings.db";
    }
    return std::make_unique<StoredSettings>(file, throwaway ? StoredSettings::Durability::None : StoredSettings::Durability::Synced);
}
} // namespace

StoredSettings& Engine::Settings() {
    if (!m_Settings) {
        if (m_SettingsAhead.valid()) {
            m_SettingsOpener.reset(); // joined: the opening is done
            m_Settings = m_SettingsAhead.get();
        }
        else m_Settings = OpenSettings(m_SettingsFile, m_Profile.persistentDataFolder, m_ThrowawayData);
    }
    return *m_Settings;
}

void Engine::OpenSettingsAhead() {
    if (m_Settings || m_SettingsAhead.valid()) return;
    std::packaged_task<std::unique_ptr<StoredSettings>()> task(
        [file = m_SettingsFile, folder = m_Profile.persistentDataFolder, throwaway = m_ThrowawayData] {
            return OpenSettings(file, folder, throwaway);
        });
    m_SettingsAhead = task.get_future();
    m_SettingsOpener = std::make_unique<AsideThread>(
        [task = std::make_shared<decltype(task)>(std::move(task))] { (*task)(); });
}

// --- registry ------------------------------------------------------------------------

void Engine::RegisterComponent(Component* c) {
    c->m_RegistryIndex = m_Components.size();
    c->m_FrameHooked = OverridesFrameHooks(c);
    m_Components.push_back(c);
    m_UpdateList.Add(c);
    m_LateUpdateList.Add(c);
    m_FixedUpdateList.Add(c);
}

void Engine::UnregisterComponent(Component* c) {
    if (c->m_RegistryIndex < m_Components.size() && m_Components[c->m_RegistryIndex] == c) {
        m_Components[c->m_RegistryIndex] = nullptr;
        ++m_RemovedComponents;
    }
    for (ComponentList* list : {&m_UpdateList, &m_LateUpdateList, &m_FixedUpdateList, &m_AwaitingStart}) list->Remove(c);
}

void Engine::SetCalledEachFrame(Component* c, bool on) {
    for (ComponentList* list : {&m_UpdateList, &m_LateUpdateList, &m_FixedUpdateList}) list->SetOn(c, on);
}

void Engine::DropFrameHook(Component* c, FrameHook hook) {
    (hook == FrameHook::Update ? m_UpdateList : hook == FrameHook::LateUpdate ? m_LateUpdateList : m_FixedUpdateList).Remove(c);
}

void Engine::AwaitStart(Component* c) {
    if (c->m_Started || m_AwaitingStart.Contains(c)) return;
    // Usually the newest component; one made earlier (an object activated late) breaks the
    // creation order, which the next start pass restores.
    const size_t n = m_AwaitingStart.Size();
    if (n > 0 && m_AwaitingStart[n - 1] && m_AwaitingStart[n - 1]->InstanceId() > c->InstanceId())
        m_AwaitingStartSorted = false;
    m_AwaitingStart.Add(c);
}

size_t Engine::LiveComponentCount() const { return m_Components.size() - m_RemovedComponents; }

bool Engine::InvokesWaiting(const Component* besides) const {
    for (const InvokeEntry& e : m_Invokes)
        if (e.target && e.target.Get() != besides) return true;
    return false;
}

bool Engine::AnyComponent(const std::function<bool(const Component&)>& test) const {
    for (const Component* c : m_Components)
        if (c && test(*c)) return true;
    return false;
}

void Engine::CompactRegistry() {
    // Waits until enough slots are empty to be worth a pass: with 100 slots, 40 removed is too few
    // (160 < 164) and 41 is enough. Compaction shifts components to lower indexes, so it must not
    // run inside a loop over the registry.
    if (m_RemovedComponents * 4 < m_Components.size() + 64) return;
    size_t j = 0;
    for (Component* c : m_Components) {
        if (!c) continue;
        c->m_RegistryIndex = j;
        // Writing in place is sound because j never passes the slot being read, and creation order
        // is kept.
        m_Components[j++] = c;
    }
    m_Components.resize(j);
    m_RemovedComponents = 0;
}

void Engine::CompactHookLists() {
    for (ComponentList* list : {&m_UpdateList, &m_LateUpdateList, &m_FixedUpdateList}) list->Compact();
}

// --- frame ---------------------------------------------------------------------------

void Engine::Step() {
    const bool watched = !m_PhaseWatchers.empty();
    if (watched) [[unlikely]]
        for (auto* w : m_PhaseWatchers) w->BeginFrame(m_Clock.FrameCount() + 1);
    EnterPhase(FramePhase::Wait);
    WaitBeforeFrame();
    m_Clock.BeginFrame();
    EnterPhase(FramePhase::IoDrain);
    RunHooks(HookPoint::EarlyFrame);
    EnterPhase(FramePhase::FixedSteps);
    RunFixedSteps();
    EnterPhase(FramePhase::Input);
    RunInputEvents();
    RunHooks(HookPoint::Input);
    EnterPhase(FramePhase::Scripts);
    RunStarts();
    RunComponentHook(m_UpdateList, [](Component* c) { c->OnUpdate(); });
    RunHooks(HookPoint::BeforeRoutines);
    RunRoutines(false);
    RunInvokes();
    RunComponentHook(m_LateUpdateList, [](Component* c) { c->OnLateUpdate(); });
    EnterPhase(FramePhase::UIRebuild);
    RunHooks(HookPoint::AfterLateUpdate);
    EnterPhase(FramePhase::Scripts);
    RunRoutines(true);
    EnterPhase(FramePhase::Render);
    RunHooks(HookPoint::EndOfFrame);
    EnterPhase(FramePhase::Scripts);
    m_Scene->FlushDestroyed();
    CompactRegistry();
    CompactHookLists();
    EnterPhase(FramePhase::Wait);
    m_Clock.Pace();
    if (watched) [[unlikely]]
        for (auto* w : m_PhaseWatchers) w->EndFrame();
}

void Engine::AddPhaseWatcher(FramePhaseWatcher* watcher) { m_PhaseWatchers.push_back(watcher); }

void Engine::RemovePhaseWatcher(FramePhaseWatcher* watcher) { std::erase(m_PhaseWatchers, watcher); }

void Engine::WaitBeforeFrame() {
    // What the reactor has for this thread's sockets is handled before the frame uses it.
    if (!m_ReactorOutside) m_Reactor->Poll(0);
    const double delay = DelayBeforeNextFrame();
    if (delay <= 0) return;
    // The wait keeps virtual time behind the wall clock only while the I/O is in flight: a
    // connection made or a transfer finished mid-wait starts the frame at once. It sleeps in
    // the reactor, so readiness (a socket's, a web transfer's) ends it; a worker's job is
    // looked at every 2 ms.
    using std::chrono::steady_clock;
    constexpr double kSlice = 0.002;
    const auto end = steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(delay));
    for (auto now = steady_clock::now(); now < end && IoPending(); now = steady_clock::now())
        m_Reactor->Poll(std::min(std::chrono::duration<double>(end - now).count(), kSlice));
}

template <class Fn>
void Engine::RunComponentHook(ComponentList& list, Fn&& hook) {
    // Components added during this pass wait for the next frame (they are not started).
    const size_t n = list.Size();
    for (size_t i = 0; i < n; ++i) {
        if (!list.On(i)) continue;
        Component* c = list[i];
        // Ask a few ahead for the lines a hook reads first (the virtual table pointer, and
        // where the derived class's fields begin). It pays even with the components in order
        // in memory: a seventh of a 10,000-hook frame.
        if (i + 16 < n && list[i + 16]) {
            __builtin_prefetch(list[i + 16]);
            __builtin_prefetch(reinterpret_cast<const char*>(list[i + 16]) + sizeof(Component));
        }
        try {
            hook(c);
        } catch (const std::exception& e) {
            m_Log.Exception(e.what(), c->ToString());
        }
    }
}

void Engine::RunFixedSteps() {
    while (m_Clock.BeginFixedStep()) {
        RunComponentHook(m_FixedUpdateList, [](Component* c) { c->OnFixedUpdate(); });
        m_Clock.EndFixedStep();
    }
}

void Engine::RunInputEvents() {
    if (!m_InputQueued.load(std::memory_order_acquire)) return;
    std::deque<std::function<void()>> events;
    {
        std::lock_guard lock(m_InputMutex);
        events.swap(m_Input);
        m_InputQueued.store(false, std::memory_order_relaxed);
    }
    for (auto& e : events) Guarded(*this, e);
}

void Engine::RunStarts() {
    if (!m_AwaitingStartSorted) m_AwaitingStart.SortBy([](Component* c) { return c->InstanceId(); });
    m_AwaitingStartSorted = true;
    // OnStart may add components; those live at once start in this same pass. One that went
    // off again before its turn waits until it is live again.
    for (size_t i = 0; i < m_AwaitingStart.Size(); ++i) {
        Component* c = m_AwaitingStart[i];
        if (!c) continue;
        m_AwaitingStart.Remove(c);
        if (!c->m_LiveEnabled || c->m_Started) continue;
        c->m_Started = true;
        SetCalledEachFrame(c, true);
        Guarded(*this, [c] { c->OnStart(); });
    }
    m_AwaitingStart.Compact(true);
}

void Engine::ScheduleRoutine(const std::shared_ptr<RoutineState>& r) {
    if (r->wait == RoutineState::Wait::EndOfFrame) m_WaitingEndOfFrame.push_back(r);
    else m_Waiting.push_back(r);
}

void Engine::RunRoutines(bool endOfFrame) {
    auto& list = endOfFrame ? m_WaitingEndOfFrame : m_Waiting;
    if (list.empty()) return;
    std::vector<std::shared_ptr<RoutineState>> current;
    // Leaves the member list empty, so waits scheduled by resumed routines gather there without
    // disturbing this loop.
    current.swap(list);
    const int64_t frame = m_Clock.FrameCount();
    const double now = m_Clock.Time();
    std::vector<std::shared_ptr<RoutineState>> kept;
    for (auto& r : current) {
        // Also catches routines stopped by one resumed earlier in this pass.
        if (r->done) continue;
        bool ready = false;
        switch (r->wait) {
        // A wait with sinceFrame 7 is not ready in frame 7, only from frame 8 on, so a routine
        // cannot go round twice in one pass.
        case RoutineState::Wait::Frame: ready = r->sinceFrame < frame; break;
        case RoutineState::Wait::EndOfFrame: ready = true; break; // this list is only filled before this point
        // Measured in scaled time, so these waits stand still while the time scale is 0. The small
        // tolerance absorbs rounding in summed frame times.
        case RoutineState::Wait::Seconds: ready = r->sinceFrame < frame && now + 1e-9 >= r->wakeTime; break;
        case RoutineState::Wait::Until:
            try {
                // An empty condition is never ready. One that throws ends its routine, as it would
                // otherwise be asked again each frame.
                ready = r->sinceFrame < frame && r->until && r->until();
            } catch (const std::exception& e) {
                m_Log.Exception(e.what(), "in a routine's wait condition");
                r->Kill();
                continue;
            }
            break;
        default: break;
        }
        if (ready) r->Resume();
        else kept.push_back(std::move(r));
    }
    // Waits that began during this pass stay behind the ones that were already waiting.
    kept.insert(kept.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list.swap(kept);
}

void Engine::AddInvoke(InvokeEntry entry) { m_Invokes.push_back(std::move(entry)); }

void Engine::RunInvokes() {
    if (m_Invokes.empty()) return;
    const double now = m_Clock.Time();
    // Collect due calls first: a called method may add or cancel invokes.
    std::vector<std::pair<Ref<Component>, std::string>> due;
    for (auto it = m_Invokes.begin(); it != m_Invokes.end();) {
        Component* c = it->target.Get();
        if (!c) {
            it = m_Invokes.erase(it);
            continue;
        }
        if (now + 1e-9 >= it->due && c->m_LiveEnabled) {
            due.emplace_back(it->target, it->name);
            if (it->period > 0) {
                it->due += it->period;
                if (it->due < now) it->due = now + it->period;
                ++it;
            } else {
                it = m_Invokes.erase(it);
            }
        } else {
            ++it;
        }
    }
    for (auto& [ref, name] : due) {
        Component* c = ref.Get();
        if (!c) continue;
        // Called from a copy: a method that redefines itself must not free the running one.
        if (auto method = c->FindMethod(name)) Guarded(*this, method);
    }
}

void Engine::RunHooks(HookPoint point) {
    if (m_Hooks.empty()) return;
    // An added hook is seen from the next RunHooks call on, so an EarlyFrame hook can add an
    // EndOfFrame one that runs in the same frame.
    auto hooks = m_Hooks; // hooks may add or remove hooks
    for (auto& h : hooks)
        if (h.point == point) Guarded(*this, h.fn);
}

Engine::HookId Engine::AddFrameHook(HookPoint point, std::function<void()> hook, std::function<bool()> busy) {
    HookId id = m_NextHookId++;
    m_Hooks.push_back({id, point, std::move(hook), std::move(busy)});
    return id;
}

void Engine::RemoveFrameHook(HookId id) {
    std::erase_if(m_Hooks, [id](const Hook& h) { return h.id == id; });
}

Engine::HookId Engine::AddIoWatch(std::function<bool()> pending) {
    // Shares its counter with the frame hooks, so an id never stands for both a hook and a watch.
    HookId id = m_NextHookId++;
    m_IoWatches.emplace_back(id, std::move(pending));
    return id;
}

void Engine::RemoveIoWatch(HookId id) {
    std::erase_if(m_IoWatches, [id](const auto& w) { return w.first == id; });
}

bool Engine::IoPending() const {
    for (const auto& [id, pending] : m_IoWatches)
        if (pending()) return true;
    return false;
}

void Engine::StepFrames(int64_t count) {
    for (int64_t i = 0; i < count && !QuitRequested(); ++i) Step();
}

bool Engine::StepUntil(const std::function<bool()>& done, int64_t maxFrames) {
    for (int64_t i = 0; i < maxFrames; ++i) {
        // Asked before each step, so a condition that already holds costs no frame. Unlike
        // StepFrames and Run, this loop does not stop for a quit request.
        if (done()) return true;
        Step();
    }
    return done();
}

bool Engine::StepUntilReal(const std::function<bool()>& done, double realSeconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        Step();
        m_Reactor->Poll(0.0002);
    }
    return done();
}

void Engine::Run(int64_t maxFrames, double maxSeconds) {
    const double start = m_Clock.UnscaledTime();
    for (int64_t frame = 0; !QuitRequested(); ++frame) {
        if (maxFrames > 0 && frame >= maxFrames) break;
        // Uses unscaled time, so the time scale does not change the length of a run. The first
        // frame of a new clock adds no time: one second at 60 virtual frames per second takes 61
        // frames.
        if (maxSeconds > 0 && m_Clock.UnscaledTime() - start >= maxSeconds - 1e-9) break;
        Step();
    }
}

void Engine::Quit(int exitCode) {
    m_ExitCode = ExitCodeOf(exitCode);
    m_QuitRequested = true;
}

void Engine::PostInput(std::function<void()> event) {
    {
        std::lock_guard lock(m_InputMutex);
        m_Input.push_back(std::move(event));
    }
    m_InputQueued.store(true, std::memory_order_release);
    if (std::this_thread::get_id() == m_Thread) return NoteWork();
    // From another thread: the engine's own thread hears of it through its reactor.
    m_Reactor->Post([self = std::weak_ptr<Engine*>(m_Self)] {
        if (auto engine = self.lock()) (*engine)->NoteWork();
    });
}

void Engine::SetApplicationPaused(bool paused) {
    m_Paused = paused;
    // Reaches disabled components too, as long as OnCreate has run. The size is read on each turn,
    // so components added by a hook are included.
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i];
        if (c && c->m_Created) Guarded(*this, [c, paused] { c->OnApplicationPause(paused); });
    }
}

void Engine::LoadScene() {
    m_Scene->Unload();
    // Carries out pending destruction before the mark, so those hooks still see the old scene's
    // time.
    m_Scene->FlushDestroyed();
    m_Clock.MarkSceneLoaded();
}

} // namespace velmor::platform
