#pragma once
// lua-cjson for scripts: require "cjson" and require "cjson.safe".
namespace velmor::platform::lua {

class LuaState;

// Opens lua-cjson and its safe variant and stores them in the state's loaded modules as
// "cjson" and "cjson.safe". The stack is left as it was.
void OpenJsonModules(LuaState& state);

} // namespace velmor::platform::lua
