#include "host/core/AppContext.h"

#include <stdexcept>

#include "host/core/AppFacade.h"
#include "host/core/Controller.h"

namespace velmor {

namespace {
std::atomic<AppContext*> g_Current{nullptr};
}

AppContext::AppContext(platform::EngineOptions options) : m_Engine(std::make_unique<platform::Engine>(std::move(options))) {
    m_Previous = g_Current.exchange(this);
}

AppContext::~AppContext() {
    Shutdown();
    m_Engine.reset();
    AppContext* self = this;
    g_Current.compare_exchange_strong(self, m_Previous);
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
    AppContext* c = g_Current.load();
    if (!c) throw std::logic_error("no application context is running");
    return *c;
}

std::size_t AppContext::NextStateSlot() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

AppContext* AppContext::CurrentOrNull() { return g_Current.load(); }

} // namespace velmor
