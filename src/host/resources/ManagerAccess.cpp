// The accessors that return the resource subsystem's managers.
#include "host/core/BaseManagers.h"
#include "host/resources/ObjectPoolManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/resources/TimerManager.h"

namespace velmor {

// Cached gets both the member that holds the manager and its ManagerName key, so the two must
// belong to the same manager: m_ResMgr goes with Resource here, and the accessors below keep the
// same pairing.
velmor::ResourceManager* Base::ResManager() { return Cached(m_ResMgr, ManagerName::Resource); }
velmor::SoundManager* Base::SoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }
velmor::TimerManager* Base::TimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }
velmor::ObjectPoolManager* Base::ObjPoolManager() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }

} // namespace velmor
