/*
 * Loads a built-in script, trying its bytecode before its source.
 */
#include "platform/lua/EmbeddedChunk.h"

namespace velmor::platform::lua {

int LoadEmbedded(lua_State* L, const EmbeddedChunk& chunk) {
    if (!chunk.bytecode.empty()) {
        if (luaL_loadbuffer(L, chunk.bytecode.data(), chunk.bytecode.size(), chunk.name) == 0) return 0;
        // The failed load left its error message on the stack.
        lua_pop(L, 1);
    }
    return luaL_loadbuffer(L, chunk.source.data(), chunk.source.size(), chunk.name);
}

} // namespace velmor::platform::lua
