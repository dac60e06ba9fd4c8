// Util: calling the scripts by name, and the install-attribution listener.
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/core/Util.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Glue.h"

namespace velmor {

namespace lua = platform::lua;

namespace {
struct AttributionState {
    lua::LuaFunction m_luaRcvListener;
};
} // namespace

std::optional<lua::LuaValue::Array> Util::CallMethod(const std::string& module, const std::string& func,
                                                    const lua::LuaValue::Array& args) {
    if (!AppContext::CurrentOrNull()) return std::nullopt;
    LuaManager* manager = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!manager || !manager->GetLuaState()) return std::nullopt;
    return manager->CallFunction(module + "." + func, args);
}

void Util::RegisterRcvListener(lua::LuaFunction luaFunction) {
    AppContext::Current().State<AttributionState>().m_luaRcvListener = std::move(luaFunction);
}

void Util::RcvConversionData(const std::string& convertionData) {
    lua::LuaFunction listener = AppContext::Current().State<AttributionState>().m_luaRcvListener;
    if (!listener.IsLive()) return;
    listener.Call(std::string("conversion"), convertionData);
}

} // namespace velmor
