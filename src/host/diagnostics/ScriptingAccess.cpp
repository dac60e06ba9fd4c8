/*
 * Reaches the Lua manager through the current context's facade, and gives up with nullptr when
 * either of those is missing.
 */
#include "host/diagnostics/ScriptingAccess.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"

namespace velmor {

LuaManager* RegisteredLuaManager() {
    AppContext* ctx = AppContext::CurrentOrNull();
    if (!ctx || !ctx->facade) return nullptr;
    return ctx->facade->GetManager<LuaManager>(ManagerName::Lua);
}

} // namespace velmor
