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

int PushCaughtMessage(lua_State* L, const std::string& message, bool withPosition) {
    if (withPosition) luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    if (withPosition) lua_concat(L, 2);
    return -1;
}

} // namespace velmor::platform::lua
