#include "platform/lua/CallGuard.h"

#include <exception>
#include <string>

#include "platform/lua/Errors.h"

namespace velmor::platform::lua {

// Only std::exception is caught: LuaJIT's own error unwinding must pass through. The
// message is copied inside the catch and pushed after it, because a Lua API call may
// raise an error itself (out of memory), and that must not unwind through a catch.
int RunCatching(lua_State* L, GuardedFunction fn, void* data) {
    return RunCatchingInline(L, [&] { return fn(L, data); });
}

namespace {
struct CaughtMessage {
    std::string text;
    bool withPosition = false;
};
thread_local CaughtMessage t_Caught;
} // namespace

// A LuaException's message already names its place; any other gets the script's position.
void KeepCaughtMessage(const LuaException& e) {
    t_Caught.text = e.Message();
    t_Caught.withPosition = false;
}

void KeepCaughtMessage(const std::exception& e) {
    t_Caught.text = e.what();
    t_Caught.withPosition = true;
}

int PushCaughtMessage(lua_State* L) {
    // Moved out first: pushing may run a bound function again (through a finaliser).
    const std::string message = std::move(t_Caught.text);
    const bool withPosition = t_Caught.withPosition;
    t_Caught.text.clear();
    if (withPosition) luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    if (withPosition) lua_concat(L, 2);
    return -1;
}

} // namespace velmor::platform::lua
