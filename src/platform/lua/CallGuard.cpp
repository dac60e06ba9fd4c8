#include "platform/lua/CallGuard.h"

#include <exception>

#include "platform/lua/Errors.h"

namespace velmor::platform::lua {

namespace {
void PushWithPosition(lua_State* L, const char* message) {
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
}
} // namespace

int RunCatching(lua_State* L, GuardedFunction fn, void* data) {
    // Only std::exception is caught: LuaJIT's own error unwinding must pass through.
    try {
        return fn(L, data);
    } catch (const LuaException& e) {
        lua_pushlstring(L, e.Message().data(), e.Message().size());
    } catch (const std::exception& e) {
        PushWithPosition(L, e.what());
    }
    return -1;
}

} // namespace velmor::platform::lua
