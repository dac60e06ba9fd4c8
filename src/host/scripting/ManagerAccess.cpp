// The accessor that returns the Lua manager.
#include "host/core/BaseManagers.h"
#include "host/scripting/LuaManager.h"

namespace velmor {

velmor::LuaManager* Base::LuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }

} // namespace velmor
