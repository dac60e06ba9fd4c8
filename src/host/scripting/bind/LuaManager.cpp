// Velmor.LuaManager.
#include "host/scripting/LuaManager.h"
#include "host/scripting/bind/Bindings.h"

namespace velmor {

void BindLuaManager(platform::lua::Registry& r) {
    using platform::lua::LuaFunction;
    // GetLuaState gives scripts a boolean, true when the native state pointer is not null, and so
    // keeps the pointer itself out of Lua.
    r.Class<LuaManager, Manager>("Velmor", "LuaManager")
        .Method("InitStart", [](LuaManager& m, LuaFunction initOK) {
            // The function is captured by value, so the callback has its own handle however late
            // it runs.
            m.InitStart([initOK]() mutable {
                // Tested when the callback fires, not when InitStart is called: a function no
                // longer live by then is skipped without an error.
                if (initOK.IsLive()) initOK.Call();
            });
        })
        .Method("DoFile", &LuaManager::DoFile)
        .Method("CallFunction", &LuaManager::CallFunction, platform::lua::Defaults(platform::lua::LuaValue::Array{}))
        .Method("LuaGC", &LuaManager::LuaGC)
        .Method("Close", &LuaManager::Close)
        .Method("GetLuaState", [](LuaManager& m) { return m.GetLuaState() != nullptr; })
        .Method("GetLuaLooper", &LuaManager::GetLuaLooper);
}

} // namespace velmor
