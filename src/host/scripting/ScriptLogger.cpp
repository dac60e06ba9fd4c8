/*
 * Walks from the current context to the open Lua state on each call, and falls back to a logger
 * kept per thread when a link is missing.
 */
#include "host/scripting/ScriptLogger.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"

namespace velmor {

platform::lua::Logger& ScriptLogger() {
    if (AppContext* ctx = AppContext::CurrentOrNull(); ctx && ctx->facade)
        if (auto* lua = ctx->facade->GetManager<LuaManager>(ManagerName::Lua))
            if (auto* state = lua->GetLuaState(); state && state->IsOpen()) return state->Log();
    static thread_local platform::lua::Logger fallback;
    return fallback;
}

} // namespace velmor
