#pragma once
// Base of every framework component: cached access to the application facade and to the
// managers by name. Each accessor returns its cache; when the cache is empty or its
// component has been destroyed, it asks the facade again (the answer may be none).
//
// Each manager accessor is defined in the subsystem of the manager it returns
// (beside the manager: NetworkManager.cpp, ...), so core links none of them and a caller
// links what it uses.
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace velmor {

class AppFacade;
class IView;
class LuaManager;
class ResourceManager;
class NetworkManager;
class SoundManager;
class TimerManager;
class ThreadManager;
class ObjectPoolManager;

class Base : public platform::Component {
public:
    const char* KindName() const override { return "Base"; }

    AppFacade& facade();                               // host/core/Base.cpp
    velmor::LuaManager* LuaManager();                  // host/scripting/LuaManager.cpp
    velmor::ResourceManager* ResManager();             // host/resources/ResourceManager.cpp
    velmor::NetworkManager* NetManager();              // host/network/NetworkManager.cpp
    velmor::SoundManager* SoundManager();              // host/resources/SoundManager.cpp
    velmor::TimerManager* TimerManager();              // host/resources/TimerManager.cpp
    velmor::ThreadManager* ThreadManager();            // host/startup/ThreadManager.cpp
    velmor::ObjectPoolManager* ObjPoolManager();       // host/resources/ObjectPoolManager.cpp

protected:
    // Nothing happens for an empty list; otherwise the names go to the single controller.
    void RegisterMessage(IView* view, const std::vector<std::string>& messageList);
    void RemoveMessage(IView* view, const std::vector<std::string>& messageList);

private:
    // Defined in BaseManagers.h, for the accessors' own files.
    template <class T>
    T* Cached(platform::Ref<T>& cache, const char* name);

    AppFacade* m_Facade = nullptr;
    platform::Ref<velmor::LuaManager> m_LuaMgr;
    platform::Ref<velmor::ResourceManager> m_ResMgr;
    platform::Ref<velmor::NetworkManager> m_NetMgr;
    platform::Ref<velmor::SoundManager> m_SoundMgr;
    platform::Ref<velmor::TimerManager> m_TimerMgr;
    platform::Ref<velmor::ThreadManager> m_ThreadMgr;
    platform::Ref<velmor::ObjectPoolManager> m_ObjectPoolMgr;
};

} // namespace velmor
