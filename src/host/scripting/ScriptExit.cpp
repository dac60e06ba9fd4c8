#include "host/scripting/ScriptExit.h"

#include <cstdio>

#include "host/core/AppContext.h"
#include "host/core/LaunchSettings.h"
#include "platform/engine/Engine.h"
#include <fmt/format.h>

namespace velmor {

int ScriptExitCode(double code, const char* who) {
    const int exitCode = platform::Engine::ExitCodeOf(code);
    if (exitCode != code)
        AppContext::Current().GetEngine().Log().Warning(
            fmt::format("{}({}): an exit code is a whole number in 0..255; the run exits 1", who, code));
    return exitCode;
}

namespace {
// os.exit([code [, close]]): true or none is 0, false is 1, a number is the code. The call
// never returns: an error unwinds the script once the application has taken the code.
int ScriptExit(lua_State* L) {
    double code = 0;
    if (lua_isboolean(L, 1)) code = lua_toboolean(L, 1) ? 0 : 1;
    else if (!lua_isnoneornil(L, 1)) code = luaL_checknumber(L, 1);
    int exitCode = 1;
    bool taken = true;
    try {
        exitCode = ScriptExitCode(code, "os.exit");
        auto& launch = AppContext::Current().State<LaunchSettings>();
        if (launch.onScriptExit) launch.onScriptExit(exitCode);
        else AppContext::Current().GetEngine().Quit(exitCode);
    } catch (const std::exception&) {
        taken = false;
    }
    char message[64];
    std::snprintf(message, sizeof message, taken ? "os.exit(%d): the run ends" : "os.exit(%d) failed", exitCode);
    lua_pushstring(L, message);
    return lua_error(L);
}
} // namespace

void ReplaceScriptExit(lua_State* L) {
    lua_getglobal(L, "os");
    lua_pushcfunction(L, ScriptExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
}

} // namespace velmor
