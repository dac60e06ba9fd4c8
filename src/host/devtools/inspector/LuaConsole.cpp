/*
 * Runs console text on a Lua state and turns the outcome into JSON, and checks the token given for
 * the console. EvaluateLua compiles the text, calls it, and passes each returned value through
 * Lua's own tostring. Failures to compile or run come back as an "ok": false reply rather than as
 * a Lua error, and the stack is put back to its starting height on these paths.
 */
#include "host/devtools/inspector/LuaConsole.h"

#include <lua.hpp>

namespace velmor::devtools {

nlohmann::json EvaluateLua(lua_State* L, const std::string& code) {
    const int base = lua_gettop(L);
    // An expression first ("1 + 1", "Engine.FrameCount()"), then the text as a statement.
    const std::string expression = "return " + code;
    // For "1 + 1" this compiles "return 1 + 1" and gives ["2"]. "x = 1" fails here, as "return x =
    // 1" is no Lua, and compiles as a statement below with no results.
    if (luaL_loadbuffer(L, expression.data(), expression.size(), "=console") != 0) {
        // Drops the message of the failed first attempt; left on the stack, it would lie below the
        // chunk and be listed as a result.
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=console") != 0) {
            // The text is copied before lua_settop, since the pointer belongs to a Lua value that
            // may be collected once it leaves the stack.
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "syntax error";
            lua_settop(L, base);
            return {{"ok", false}, {"error", error}};
        }
    }
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        // An error value may be a table or nil, for which lua_tostring gives null, hence the
        // fallback text.
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error (not a string)";
        lua_settop(L, base);
        return {{"ok", false}, {"error", error}};
    }
    auto results = nlohmann::json::array();
    // The values lie from base + 1 to the top. The body pushes and pops evenly, so the top read
    // again on each round is still the last value.
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        // The protected call keeps a failing __tostring from escaping; that value shows as "?" and
        // the rest are still listed.
        const char* text = lua_pcall(L, 1, 1, 0) == 0 ? lua_tostring(L, -1) : nullptr;
        results.push_back(text ? text : "?");
        lua_pop(L, 1);
    }
    lua_settop(L, base);
    return {{"ok", true}, {"results", std::move(results)}};
}

bool TokenMatches(const std::string& given, const std::string& token) {
    // Without a configured token nothing matches, not even an empty `given`.
    if (token.empty()) return false;
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    // Differing bits are gathered over the whole token instead of stopping at the first mismatch.
    // A `given` of another length starts with differ at 1, so "ab" against "abc" fails whatever
    // its bytes; past its end, zeros stand in.
    for (size_t i = 0; i < token.size(); ++i) differ |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
    return differ == 0;
}

} // namespace velmor::devtools
