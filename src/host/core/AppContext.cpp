#include "host/core/AppContext.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "host/core/AppFacade.h"
#include "host/core/Controller.h"

namespace velmor {

namespace {
thread_local AppContext* t_Current = nullptr;
thread_local bool t_Set = false; // a Scope or a constructor set t_Current on this thread

// Every live context, oldest first: the fallback of threads that never had one set.
std::mutex g_LiveMutex;
std::vector<AppContext*> g_Live;
// Contexts ended so far: a scope that saw no end while it was open restores its saved context
// without the lock (a swarm opens scopes per bot per pass).
std::atomic<std::uint64_t> g_Ended{0};
} // namespace

AppContext::AppContext(platform::EngineOptions options) : m_Engine(std::make_unique<platform::Engine>(std::move(options))) {
    {
        std::lock_guard lock(g_LiveMutex); // m_Previous is kept up by other threads' ends
        g_Live.push_back(this);
        m_Previous = t_Set ? t_Current : nullptr;
    }
    t_Current = this;
    t_Set = true;
}

AppContext::~AppContext() {
    {
        Scope self(this); // the shut-down hooks reach this context, whichever thread ends it
        Shutdown();
        m_Engine.reset();
    }
    std::lock_guard lock(g_LiveMutex);
    g_Ended.fetch_add(1, std::memory_order_acq_rel);
    std::erase(g_Live, this);
    // Contexts made while this one was current fall back to what this one fell back to, so
    // that no ended context is ever made current again.
    for (AppContext* c : g_Live)
        if (c->m_Previous == this) c->m_Previous = m_Previous;
    if (t_Current == this) t_Current = m_Previous;
}

AppContext::Scope::Scope(AppContext* context)
    : m_Saved(t_Set ? t_Current : nullptr), m_Ended(g_Ended.load(std::memory_order_acquire)) {
    t_Current = context;
    t_Set = true;
}

AppContext::Scope::~Scope() {
    if (!m_Saved || g_Ended.load(std::memory_order_acquire) == m_Ended) {
        t_Current = m_Saved;
        return;
    }
    // The saved context may have ended inside the scope: then the most recent live one.
    std::lock_guard lock(g_LiveMutex);
    if (!m_Saved || std::find(g_Live.begin(), g_Live.end(), m_Saved) != g_Live.end()) t_Current = m_Saved;
    else t_Current = g_Live.empty() ? nullptr : g_Live.back();
}

void AppContext::Shutdown() {
    if (m_ShutDown) return;
    m_ShutDown = true;
    m_Engine->GetScene().DestroyAll();
    facade.reset();
    controller = nullptr;
    ownedController.reset();
    std::map<std::type_index, std::shared_ptr<void>> states;
    {
        std::lock_guard lock(m_StateMutex);
        states.swap(m_States);
        for (auto& fast : m_FastStates) fast.store(nullptr, std::memory_order_release);
    }
    states.clear(); // outside the lock: a state's destructor may reach another state
}

AppContext& AppContext::Current() {
    AppContext* c = CurrentOrNull();
    if (!c) throw std::logic_error("no application context is running");
    return *c;
}

std::size_t AppContext::NextStateSlot() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

AppContext* AppContext::CurrentOrNull() {
    if (t_Set) return t_Current;
    std::lock_guard lock(g_LiveMutex);
    return g_Live.empty() ? nullptr : g_Live.back();
}

} // namespace velmor
