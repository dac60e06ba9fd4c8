#include "BotTable.h"

#include <chrono>
#include <cmath>

#include "LoadRecorder.h"
#include "platform/lua/Registry.h"

namespace velmor::player {

namespace {
double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// os.exit in a swarm bot: the bot ends, the process and its other bots go on. The error
// unwinds the script at once (os.exit does not return); the quit is already asked for, so a
// pcall around it cannot keep the bot alive past its frame.
int BotExit(lua_State* L) {
    auto& bot = *static_cast<BotState*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int code = ExitCodeOf(L, 1);
    if (!bot.exitCode) {
        bot.exitCode = code;
        bot.onExit(code);
    }
    lua_pushfstring(L, "os.exit(%d) ends %s", code, bot.tag.c_str());
    return lua_error(L);
}
} // namespace

int ExitCodeOf(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return 0;
    if (lua_isboolean(L, arg)) return lua_toboolean(L, arg) ? 0 : 1;
    const lua_Number n = lua_tonumber(L, arg);
    if (!lua_isnumber(L, arg) || n != std::floor(n) || n < 0 || n > 255) return 1;
    return static_cast<int>(n);
}

void BindBotTable(platform::lua::LuaState& state, BotState& bot) {
    platform::lua::Registry r(state);
    r.Library("", "Bot")
        .StaticMethod("Index", [&bot] { return bot.index; })
        .StaticMethod("Count", [&bot] { return bot.count; })
        .StaticMethod("Tag", [&bot] { return bot.tag; })
        .StaticMethod("Begin", [&bot](const std::string& key) { bot.open[key] = WallNow(); })
        .StaticMethod("End", [&bot](const std::string& key) {
            auto it = bot.open.find(key);
            if (it == bot.open.end()) return;
            if (bot.recorder) bot.recorder->Pair(key, WallNow() - it->second);
            bot.open.erase(it);
        });
    if (!bot.onExit) return;
    lua_State* L = state.L();
    lua_getglobal(L, "os");
    lua_pushlightuserdata(L, &bot);
    lua_pushcclosure(L, BotExit, 1);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
}

} // namespace velmor::player
