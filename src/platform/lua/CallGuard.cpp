#include "platform/lua/CallGuard.h"

#include <exception>
#include <string>

#include "platform/lua/Errors.h"

namespace velmor::platform::lua {

int RunCatching(lua_State* L, GuardedFunction fn, void* data) {
    // Only std::exception is caught: LuaJIT's own error unwinding must pass through. The
    // message is copied inside the catch and pushed after it, because a Lua API call may
    // raise an error itself (out of memory), and that must not unwind through a catch.
    std::string message;
    bool withPosition = false;
    try {
        return fn(L, data);
    } catch (const LuaException& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = e.what();
        withPosition = true;
    }
    if (withPosition) luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    if (withPosition) lua_concat(L, 2);
    return -1;
}

} // namespace velmor::platform::lua
