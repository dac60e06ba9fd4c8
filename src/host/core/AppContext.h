#pragma once
// The application context: the engine plus the host's process-wide state (controller,
// facade, manager registry, and each subsystem's static state). The host's static
// accessors (AppFacade::Instance(), Controller::Instance(), AppConst, Util, ...) reach the
// current context; tests create and destroy contexts freely.
//
// "Current" is per thread: a context is current on the thread that made it, and whoever
// steps an application on another thread (a swarm's worker, a subsystem's own I/O thread)
// makes it current there with a Scope. A thread that never had one set sees the most
// recently made context still alive, as a process with one application expects.
//
// Subsystems keep their static state in State<T>(): one T per context, created on first
// use (with the context as argument when T takes one), destroyed with the context.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>

#include "platform/engine/Engine.h"

namespace velmor {

class Controller;
class AppFacade;

class AppContext {
public:
    explicit AppContext(platform::EngineOptions options = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The current context; throws std::logic_error when there is none.
    static AppContext& Current();
    static AppContext* CurrentOrNull();

    // Makes `context` (may be null) current on this thread for the scope's life.
    class Scope {
    public:
        explicit Scope(AppContext* context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        AppContext* m_Saved;
        std::uint64_t m_Ended; // contexts ended before the scope began
    };

    platform::Engine& GetEngine() { return *m_Engine; }

    // Thread-safe. Once a state exists it is found without taking the lock: it is on the
    // path of every dispatched message.
    template <class T>
    T& State() {
        const std::size_t slot = StateSlot<T>();
        if (slot < kFastSlots) {
            if (void* p = m_FastStates[slot].load(std::memory_order_acquire)) return *static_cast<T*>(p);
        }
        std::lock_guard lock(m_StateMutex);
        auto& owned = m_States[std::type_index(typeid(T))];
        if (!owned) {
            if constexpr (std::is_constructible_v<T, AppContext&>) owned = std::make_shared<T>(*this);
            else owned = std::make_shared<T>();
        }
        if (slot < kFastSlots) m_FastStates[slot].store(owned.get(), std::memory_order_release);
        return *static_cast<T*>(owned.get());
    }

    // Application end: destroys every scene object (their destruction hooks run while the
    // context is whole), then the subsystems' state. Called by the destructor if not before.
    void Shutdown();

    // Used by Controller::Instance and AppFacade::Instance.
    std::atomic<Controller*> controller{nullptr};
    std::unique_ptr<Controller> ownedController;
    std::unique_ptr<AppFacade> facade;

private:
    // Each state type gets a process-wide slot number on first use; the first kFastSlots
    // types are also reachable through m_FastStates.
    static constexpr std::size_t kFastSlots = 64;
    static std::size_t NextStateSlot();
    template <class T>
    static std::size_t StateSlot() {
        static const std::size_t slot = NextStateSlot();
        return slot;
    }

    std::unique_ptr<platform::Engine> m_Engine;
    std::mutex m_StateMutex;
    std::map<std::type_index, std::shared_ptr<void>> m_States; // owns the states
    std::array<std::atomic<void*>, kFastSlots> m_FastStates{};
    AppContext* m_Previous = nullptr;
    bool m_ShutDown = false;
};

} // namespace velmor
