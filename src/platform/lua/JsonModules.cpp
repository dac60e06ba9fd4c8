#include "platform/lua/JsonModules.h"

#include <lua.hpp>

#include "platform/lua/LuaState.h"

// lua-cjson's header has no extern "C" and does not declare the safe variant.
extern "C" int luaopen_cjson(lua_State* L);
extern "C" int luaopen_cjson_safe(lua_State* L);

namespace velmor::platform::lua {

void OpenJsonModules(LuaState& state) {
    state.SetLoadedModule("cjson", luaopen_cjson);
    state.SetLoadedModule("cjson.safe", luaopen_cjson_safe);
}

} // namespace velmor::platform::lua
