// Velmor.LuaHelper: a static library of the scripts' own entry points.
#include "host/network/NetworkManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/ResourceManager.h"
#include "host/resources/SoundManager.h"
#include "host/scripting/LuaHelper.h"
#include "host/bind/Bindings.h"
#include "host/startup/GameManager.h"

namespace velmor {

// Registered as a library rather than a class, so scripts call these entries on the table itself,
// with no instance. Parameter and return types come from the LuaHelper declarations, so a changed
// signature there changes what scripts must pass, though this code still compiles.
void BindLuaHelper(platform::lua::Registry& r) {
    // The quoted names are what scripts look up.
    r.Library("Velmor", "LuaHelper")
        .StaticMethod("GetType", &LuaHelper::GetType)
        .StaticMethod("GetPanelManager", &LuaHelper::GetPanelManager)
        .StaticMethod("GetResManager", &LuaHelper::GetResManager)
        .StaticMethod("GetNetManager", &LuaHelper::GetNetManager)
        .StaticMethod("GetSoundManager", &LuaHelper::GetSoundManager)
        .StaticMethod("GetGameManager", &LuaHelper::GetGameManager)
        .StaticMethod("OnCallLuaFunc", &LuaHelper::OnCallLuaFunc)
        .StaticMethod("OnJsonCallFunc", &LuaHelper::OnJsonCallFunc);
}

} // namespace velmor
