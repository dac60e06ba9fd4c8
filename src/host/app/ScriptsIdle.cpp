/*
 * Polls the Lua state, the engine and then the managers for pending work, and returns false at the
 * first sign of it, so the result is true only when no check finds anything. No result is kept
 * between calls, so an answer describes just the moment it was asked. A missing Lua manager or Lua
 * state gives false, since nothing can then be said about the scripts.
 */
#include "host/app/ScriptsIdle.h"

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/network/NetworkManager.h"
#include "host/resources/PanelManager.h"
#include "host/resources/TimerManager.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/ThreadManager.h"

namespace velmor {

namespace {
// A beat's listeners: the runtime's event keeps them in its `list`.
bool BeatsListened(platform::lua::LuaState& state) {
    lua_State* L = state.L();
    const int top = lua_gettop(L);
    bool any = false;
    for (const char* beat : {"UpdateBeat", "LateUpdateBeat", "FixedUpdateBeat"}) {
        lua_getglobal(L, beat);
        // A beat global that is missing or not a table counts as unheard. Without this test
        // lua_getfield would raise a Lua error on nil.
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "list");
            any = any || (lua_istable(L, -1) && lua_objlen(L, -1) > 0);
        }
        // Pops the beat and, if it was fetched, its list, so the stack ends each turn as the
        // caller left it.
        lua_settop(L, top);
    }
    return any;
}
} // namespace

bool ScriptsLeftNothing(AppContext& app) {
    auto& facade = AppFacade::Instance();
    auto* lua = facade.GetManager<LuaManager>(ManagerName::Lua);
    // Must come first: the checks below use lua without testing it again.
    if (!lua || !lua->GetLuaState() || BeatsListened(*lua->GetLuaState())) return false;
    platform::Engine& engine = app.GetEngine();
    auto* timers = facade.GetManager<TimerManager>(ManagerName::Timer);
    // The timer manager's own tick runs always: its timers count, below.
    if (engine.InvokesWaiting(timers) || engine.IoPending() || lua->RunningRoutineCount() > 0) return false;
    // Routines the scripts started through the managers: HTTP posts and pings, asset loads.
    for (const char* name : {ManagerName::Game, ManagerName::Resource})
        if (auto* manager = facade.GetManager<Manager>(name); manager && manager->RunningRoutineCount() > 0) return false;
    if (engine.AnyComponent([](const platform::Component& c) { return dynamic_cast<const LuaBehaviour*>(&c) != nullptr; }))
        return false;
    if (timers && !timers->Objects().empty()) return false;
    if (auto* net = facade.GetManager<NetworkManager>(ManagerName::Network); net && net->SocketOpen()) return false;
    if (auto* threads = facade.GetManager<ThreadManager>(ManagerName::Thread); threads && threads->RunningDownloads() > 0)
        return false;
    // Static, so the queue is checked even when no thread manager is registered.
    if (ThreadManager::QueuedJobs() > 0) return false;
    // A name may stay in the list with an empty panel; only a non-empty one counts.
    if (auto* panels = facade.GetManager<PanelManager>(ManagerName::Panel))
        for (const auto& [name, panel] : panels->panelList)
            if (panel) return false;
    return true;
}

} // namespace velmor
