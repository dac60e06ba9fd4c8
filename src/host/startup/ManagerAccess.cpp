// The accessors that return the start-up subsystem's managers.
#include "host/core/BaseManagers.h"
#include "host/scripting/LuaHelper.h"
#include "host/startup/GameManager.h"
#include "host/startup/ThreadManager.h"

namespace velmor {

velmor::ThreadManager* Base::ThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }

// LuaHelper sits below start-up, so its game-manager lookup is defined here.
GameManager* LuaHelper::GetGameManager() { return AppFacade::Instance().GetManager<GameManager>(ManagerName::Game); }

} // namespace velmor
