#pragma once
// The application context: the engine plus the host's process-wide state (controller,
// facade, manager registry, and each subsystem's static state). The host's static
// accessors (AppFacade::Instance(), Controller::Instance(), AppConst, Util, ...) reach the
// current context; tests create and destroy contexts freely, one at a time.
//
// Subsystems keep their static state in State<T>(): one T per context, created on first
// use (with the context as argument when T takes one), destroyed with the context.
#include <atomic>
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

    platform::Engine& GetEngine() { return *m_Engine; }

    // Thread-safe.
    template <class T>
    T& State() {
        std::lock_guard lock(m_StateMutex);
        auto& slot = m_States[std::type_index(typeid(T))];
        if (!slot) {
            if constexpr (std::is_constructible_v<T, AppContext&>) slot = std::make_shared<T>(*this);
            else slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }

    // Application end: destroys every scene object (their destruction hooks run while the
    // context is whole), then the subsystems' state. Called by the destructor if not before.
    void Shutdown();

    // Used by Controller::Instance and AppFacade::Instance.
    std::atomic<Controller*> controller{nullptr};
    std::unique_ptr<Controller> ownedController;
    std::unique_ptr<AppFacade> facade;

private:
    std::unique_ptr<platform::Engine> m_Engine;
    std::mutex m_StateMutex;
    std::map<std::type_index, std::shared_ptr<void>> m_States;
    AppContext* m_Previous = nullptr;
    bool m_ShutDown = false;
};

} // namespace velmor
