// Util: calling the scripts by name, and the install-attribution listener.
#include "host/core/AppContext.h"
#include "host/core/ScriptHost.h"
#include "host/core/Util.h"
#include "platform/lua/Glue.h"

namespace velmor {

namespace lua = platform::lua;

namespace {
// Kept in the application context's state, so the listener belongs to one application rather than
// to the process.
struct AttributionState {
    lua::LuaFunction m_luaRcvListener;
};
} // namespace

std::optional<lua::LuaValue::Array> Util::CallMethod(std::string_view module, std::string_view func,
                                                    std::span<const lua::LuaValue> args) {
    // Looked up on every call, so a replaced or removed Lua manager is noticed; a wrong type under
    // its name throws from here.
    ScriptHost* host = RegisteredScriptHost();
    if (!host) return std::nullopt;
    return host->CallScript(module, func, args);
}

lua::LuaState* Util::ScriptState() {
    ScriptHost* host = RegisteredScriptHost();
    return host ? host->ScriptState() : nullptr;
}

void Util::RegisterRcvListener(lua::LuaFunction luaFunction) {
    AppContext::Current().State<AttributionState>().m_luaRcvListener = std::move(luaFunction);
}

void Util::RcvConversionData(const std::string& convertionData) {
    // The call runs on a local copy, so a listener that registers a successor while running does
    // not overwrite the object being called.
    lua::LuaFunction listener = AppContext::Current().State<AttributionState>().m_luaRcvListener;
    if (!listener.IsLive()) return;
    listener.Call(std::string("conversion"), convertionData);
}

} // namespace velmor
