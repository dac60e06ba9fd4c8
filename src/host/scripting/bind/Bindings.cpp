#include "host/scripting/bind/Bindings.h"

namespace velmor {

void BindExportedClasses(platform::lua::Registry& r) {
    BindEngineTypes(r);
    // The global table.
    BindCoreComponents(r);
    // The Velmor table.
    BindAppConst(r);
    BindLuaHelper(r);
    BindByteBuffer(r);
    BindLuaManager(r);
    BindNetworkManager(r);
}

} // namespace velmor
