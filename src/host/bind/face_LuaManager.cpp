// Velmor.LuaManager. GetLuaState gives scripts the state as an opaque light userdata (the
// address of its main Lua thread; nil once the manager has closed it): a script can keep and
// compare it, and hand it back to native code, but cannot do anything else with it.
#include "host/scripting/LuaManager.h"
#include "host/bind/Bindings.h"
#include "platform/lua/Glue.h"
#include "platform/lua/LuaState.h"

namespace velmor {

void BindLuaManager(platform::lua::Registry& r) {
    using platform::lua::LuaFunction;
    r.Class<LuaManager, Manager>("Velmor", "LuaManager")
        .Method("InitStart", [](LuaManager& m, LuaFunction initOK) {
            m.InitStart([initOK]() mutable {
                if (initOK.IsLive()) initOK.Call();
            });
        })
        .Method("DoFile", &LuaManager::DoFile)
        .Method("CallFunction", &LuaManager::CallFunction, platform::lua::Defaults(platform::lua::LuaValue::Array{}))
        .Method("LuaGC", &LuaManager::LuaGC)
        .Method("Close", &LuaManager::Close)
        .Method("GetLuaState",
                [](LuaManager& m) {
                    platform::lua::LuaState* state = m.GetLuaState();
                    return platform::lua::LightHandle{state ? state->Core().L : nullptr};
                })
        .Method("GetLuaLooper", &LuaManager::GetLuaLooper);
}

} // namespace velmor
