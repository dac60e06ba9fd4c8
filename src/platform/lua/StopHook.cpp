#include "platform/lua/StopHook.h"

#include <atomic>

#include "platform/lua/HookHub.h"

namespace velmor::platform::lua {

namespace {
std::atomic<const char*> g_Message{nullptr};
std::atomic<bool> g_Once{false};

// A hook runs no C++ destructor between here and the error: lua_error unwinds from a plain frame.
void RaiseStop(lua_State* L, lua_Debug*) {
    const char* message = g_Message.load();
    if (!message) return;
    if (g_Once.load()) ClearStopHook(L);
    lua_pushstring(L, message);
    lua_error(L);
}
} // namespace

void ArmStopHook(lua_State* L, const char* message, StopMode mode) {
    g_Once.store(mode == StopMode::Once);
    g_Message.store(message);
    // Every call and every 1000 instructions: soon in any loop the interpreter runs.
    lua_sethook(L, RaiseStop, LUA_MASKCALL | LUA_MASKCOUNT, 1000);
}

void ClearStopHook(lua_State* L) {
    g_Message.store(nullptr);
    if (L) RestoreHooks(L); // the debugger's, coverage's or the watchdog's hook, if any
}

bool StopHookArmed() { return g_Message.load() != nullptr; }

bool IsStopError(std::string_view line) {
    const char* message = g_Message.load();
    return message && line.find(message) != std::string_view::npos;
}

} // namespace velmor::platform::lua
