#include "host/resources/ResourceScriptCalls.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Logger.h"
#include "platform/lua/LuaValue.h"

namespace velmor::resource_calls {

using platform::lua::LuaValue;

void CallWithObjects(const platform::lua::LuaFunction& func, const std::vector<platform::AssetPtr>& objects) {
    LuaValue::Array items;
    items.reserve(objects.size());
    for (const auto& o : objects) items.push_back(o && !o->IsDestroyed() ? LuaValue::Object(o) : LuaValue());
    platform::lua::LuaFunction f = func;
    f.CallWith({LuaValue::FromArray(std::move(items))});
}

void CallWithObject(const platform::lua::LuaFunction& func, platform::Object* object) {
    platform::lua::LuaFunction f = func;
    f.CallWith({object && !object->IsDestroyed() ? LuaValue::Object(object) : LuaValue()});
}

namespace {
// The Lua state's logger (so switching its logging off silences these lines too); before
// the Lua manager exists, a logger with the same sink: the current engine's log.
platform::lua::Logger& BindingLogger() {
    if (AppContext* ctx = AppContext::CurrentOrNull(); ctx && ctx->facade)
        if (auto* lua = ctx->facade->GetManager<LuaManager>(ManagerName::Lua))
            if (auto* state = lua->GetLuaState(); state && state->IsOpen()) return state->Log();
    static thread_local platform::lua::Logger fallback;
    return fallback;
}
} // namespace

void BindingLogInfo(const std::string& line) { BindingLogger().Info(line); }
void BindingLogError(const std::string& line) { BindingLogger().Error(line); }

} // namespace velmor::resource_calls
