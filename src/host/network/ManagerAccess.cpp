// The accessor that returns the network manager.
#include "host/core/BaseManagers.h"
#include "host/network/NetworkManager.h"

namespace velmor {

velmor::NetworkManager* Base::NetManager() { return Cached(m_NetMgr, ManagerName::Network); }

} // namespace velmor
