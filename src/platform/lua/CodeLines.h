#pragma once
// The lines of a compiled chunk that hold code, function by function (nested functions
// included), read from LuaJIT's compiled functions without running them: where coverage
// reports lines and where a breakpoint can stop.
#include <lua.hpp>

#include <string>
#include <vector>

namespace velmor::platform::lua {

struct FunctionLines {
    int line = 0;     // where it is defined; 0 for the main chunk
    int lastLine = 0;
    std::vector<int> lines; // the line of each instruction, in order
};

// The functions of the Lua function at `index` of L's stack. Empty when LuaJIT's jit.util is
// not there (a build without the compiler).
std::vector<FunctionLines> ListCodeLines(lua_State* L, int index);
// The same for a file's text, compiled (not run) under `chunkName`; empty when it does not
// compile.
std::vector<FunctionLines> ListCodeLines(lua_State* L, const std::string& text, const std::string& chunkName);

// The runtime's own scripts: built in under "=name", and the base script under its file name.
// Coverage leaves them out and the debugger steps over them.
bool IsRuntimeChunkName(const char* chunkName);

} // namespace velmor::platform::lua
