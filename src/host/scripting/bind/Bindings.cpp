#include "host/scripting/bind/Bindings.h"

namespace velmor {

void BindExportedClasses(platform::lua::Registry& r) {
    BindEngineTypes(r);
    // The global table.
    BindLogWriter(r);
    BindCoreComponents(r);
    // The Velmor table.
    BindUtil(r);
    BindAppConst(r);
    BindLuaHelper(r);
    BindByteBuffer(r);
    BindLuaBehaviour(r);
    BindLuaManager(r);
    BindPanelManager(r);
    BindNetworkManager(r);
}

} // namespace velmor
