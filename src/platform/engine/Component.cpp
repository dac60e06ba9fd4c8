#include "platform/engine/Component.h"

#include <algorithm>
#include <exception>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace velmor::platform {

// The per-frame hook passes stream through the components: keep them small (what only some
// use goes to Extras).
static_assert(sizeof(Component) <= 128, "a component's own fields are walked by every hook pass");

Component::~Component() = default;

Ref<SceneObject> Component::OwnerRef() const { return Ref<SceneObject>(m_Owner); }

std::string Component::ToString() const { return (m_Owner ? m_Owner->Name() : std::string("?")) + " (" + KindName() + ")"; }

void Component::Attach(SceneObject* owner, Engine* engine) {
    m_Owner = owner;
    m_Engine = engine;
    AssignInstanceId(engine->NextObjectId());
    engine->RegisterComponent(this);
}

// The empty defaults: a component that does not answer a per-frame hook leaves its list.
void Component::OnUpdate() { m_Engine->DropFrameHook(this, Engine::FrameHook::Update); }
void Component::OnLateUpdate() { m_Engine->DropFrameHook(this, Engine::FrameHook::LateUpdate); }
void Component::OnFixedUpdate() { m_Engine->DropFrameHook(this, Engine::FrameHook::FixedUpdate); }

void Component::SetEnabled(bool enabled) {
    if (m_Enabled == enabled || m_Destroying) return;
    m_Enabled = enabled;
    RefreshLive();
}

void Component::RefreshLive() {
    if (m_Destroying || IsDestroyed()) return;
    bool active = m_Owner->ActiveInHierarchy();
    if (active && !m_Created) {
        m_Created = true;
        OnCreate();
        if (m_Destroying || IsDestroyed()) return;
        active = m_Owner->ActiveInHierarchy();
    }
    bool live = active && m_Enabled && m_Created;
    if (live && !m_LiveEnabled) {
        m_LiveEnabled = true;
        m_Engine->AwaitStart(this);
        if (m_Started) m_Engine->SetCalledEachFrame(this, true);
        m_Owner->GetScene().TouchHierarchy();
        OnEnable();
    } else if (!live && m_LiveEnabled) {
        m_LiveEnabled = false;
        m_Engine->SetCalledEachFrame(this, false);
        m_Owner->GetScene().TouchHierarchy();
        OnDisable();
    }
    if (!active) KillRoutines();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (m_Destroying || IsDestroyed() || !m_Owner->ActiveInHierarchy()) {
        m_Engine->Log().Warning("a routine cannot start on '" + (m_Owner ? m_Owner->Name() : std::string()) +
                                "': its scene object is inactive or destroyed");
        return {};
    }
    auto state = std::make_shared<RoutineState>();
    Routine::Handle h = routine.Release();
    h.promise().state = state;
    state->handle = h;
    state->engine = m_Engine;
    state->owner = Ref<Component>(this);
    Extras& extras = GetExtras();
    if (extras.routines.size() >= extras.routineSweepAt) {
        std::erase_if(extras.routines, [](const auto& r) { return r->done; });
        extras.routineSweepAt = std::max<std::size_t>(16, 2 * extras.routines.size());
    }
    extras.routines.push_back(state);
    state->Resume();
    return RoutineHandle(state);
}

void Component::KillRoutines() {
    if (!m_Extras || m_Extras->routines.empty()) return;
    auto routines = std::move(m_Extras->routines);
    m_Extras->routines.clear();
    for (auto& r : routines) r->Kill();
}

void Component::StopAllRoutines() { KillRoutines(); }

size_t Component::RunningRoutineCount() const {
    size_t n = 0;
    if (m_Extras)
        for (const auto& r : m_Extras->routines) n += r->done ? 0 : 1;
    return n;
}

void Component::DefineMethod(const std::string& name, std::function<void()> method) {
    GetExtras().methods[name] = std::move(method);
}

std::function<void()> Component::FindMethod(const std::string& name) const {
    if (!m_Extras) return {};
    auto it = m_Extras->methods.find(name);
    return it == m_Extras->methods.end() ? std::function<void()>() : it->second;
}

bool Component::CallMethod(const std::string& name) {
    auto method = FindMethod(name);
    if (!method) return false;
    method();
    return true;
}

void Component::Invoke(const std::string& name, double delay) { InvokeRepeating(name, delay, 0); }

void Component::InvokeRepeating(const std::string& name, double delay, double period) {
    if (!m_Extras || !m_Extras->methods.contains(name)) {
        m_Engine->Log().Error("cannot call '" + name + "' by name on " + ToString() + ": no such method");
        return;
    }
    m_Engine->AddInvoke({Ref<Component>(this), name, m_Engine->Time().Time() + (delay < 0 ? 0 : delay), period});
}

void Component::CancelInvoke(const std::string& name) {
    std::erase_if(m_Engine->Invokes(), [&](const Engine::InvokeEntry& e) {
        return e.target.Get() == this && (name.empty() || e.name == name);
    });
}

bool Component::IsInvoking(const std::string& name) const {
    for (const auto& e : m_Engine->Invokes())
        if (e.target.Get() == this && (name.empty() || e.name == name)) return true;
    return false;
}

void Component::DestroyNow() {
    if (m_Destroying) return;
    // A hook that throws must not leave the component half destroyed: it is logged and
    // the destruction goes on.
    auto guarded = [this](void (Component::*hook)()) {
        try {
            (this->*hook)();
        } catch (const std::exception& e) {
            m_Engine->Log().Exception(e.what(), ToString());
        }
    };
    if (m_LiveEnabled) {
        m_LiveEnabled = false;
        m_Engine->SetCalledEachFrame(this, false);
        m_Owner->GetScene().TouchHierarchy();
        guarded(&Component::OnDisable);
    }
    m_Destroying = true;
    if (m_Created) guarded(&Component::OnDestroy);
    KillRoutines();
    CancelInvoke();
    MarkDestroyed();
    m_Engine->UnregisterComponent(this);
}

} // namespace velmor::platform
