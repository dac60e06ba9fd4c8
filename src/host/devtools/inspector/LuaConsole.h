#pragma once
// The inspector's Lua console: evaluates a piece of code in the game's Lua state, as an
// interactive interpreter does (an expression gives its values; a statement runs). Main
// thread only.
#include <string>

#include <nlohmann/json.hpp>

struct lua_State;

namespace velmor::devtools {

// {"ok": true, "results": ["tostring of each value"...]} or {"ok": false, "error": "..."}.
nlohmann::json EvaluateLua(lua_State* L, const std::string& code);

// Whether `given` is the console's token, compared in constant time.
bool TokenMatches(const std::string& given, const std::string& token);

} // namespace velmor::devtools
