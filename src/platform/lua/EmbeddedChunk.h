#pragma once
// A Lua script of the runtime built into the program: compiled to bytecode when the program
// is built (tools/lua-chunk, CMake's velmor_lua_chunk), its source kept beside it.
#include <string_view>

#include <lua.hpp>

namespace velmor::platform::lua {

struct EmbeddedChunk {
    const char* name; // the chunk name its errors carry ("=accessors", "@RuntimeBase.lua")
    std::string_view source;
    std::string_view bytecode;
};

// Pushes the chunk's function, as luaL_loadbuffer does, and returns its status. The
// bytecode loads without parsing; a LuaJIT that reads another bytecode format (a newer
// library than the one the program was built with) gets the source instead.
int LoadEmbedded(lua_State* L, const EmbeddedChunk& chunk);

} // namespace velmor::platform::lua
