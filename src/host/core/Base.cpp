#include "host/core/Base.h"

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/network/NetworkManager.h"
#include "host/resources/ObjectPoolManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/resources/TimerManager.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/ThreadManager.h"

namespace velmor {

AppFacade& Base::facade() {
    if (!m_Facade) m_Facade = &AppFacade::Instance();
    return *m_Facade;
}

template <class T>
T* Base::Cached(platform::Ref<T>& cache, const char* name) {
    if (!cache) cache = platform::Ref<T>(facade().GetManager<T>(name));
    return cache.Get();
}

velmor::LuaManager* Base::LuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }
velmor::ResourceManager* Base::ResManager() { return Cached(m_ResMgr, ManagerName::Resource); }
velmor::NetworkManager* Base::NetManager() { return Cached(m_NetMgr, ManagerName::Network); }
velmor::SoundManager* Base::SoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }
velmor::TimerManager* Base::TimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }
velmor::ThreadManager* Base::ThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }
velmor::ObjectPoolManager* Base::ObjPoolManager() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }

void Base::RegisterMessage(IView* view, const std::vector<std::string>& messageList) {
    if (messageList.empty()) return;
    Controller::Instance().RegisterViewCommand(view, messageList);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& messageList) {
    if (messageList.empty()) return;
    Controller::Instance().RemoveViewCommand(view, messageList);
}

} // namespace velmor
