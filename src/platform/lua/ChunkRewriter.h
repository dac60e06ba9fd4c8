#pragma once
// ChunkRewriter: a state's one chance to compile a script's source in another form as it
// loads (line coverage writes its counters into it). The source is always compiled as given
// first: a chunk that does not compile fails with its own message, and a rewritten text that
// does not compile is dropped for the original. So a rewriter can change what a chunk counts,
// never whether it loads.
//
// The host's loaders (the entry script, dofile, its require searcher) pass their text to
// LoadScript; while a rewriter is set, the chunks that `loadfile` and Lua's own package.path
// searcher load from a file are rewritten too (from the file's text, read again; the searcher
// is replaced by one that does what LuaJIT's does, so errors and tracebacks read the same).
// Main thread only.
#include <lua.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform::lua {

class StateCore;

// Locals and upvalues a rewriter adds are named with this prefix: debuggers do not list them.
inline constexpr std::string_view kRewriterNamePrefix = "__velmor_";

class ChunkRewriter {
public:
    virtual ~ChunkRewriter() = default;
    // Whether it may rewrite the chunk of this name (a chunk it does not want is not read again).
    virtual bool Wants(const char* chunkName) = 0;
    // The text to compile instead of `source` (which compiles, and may be bytecode), or nullopt
    // to keep it. May use L's stack (balanced).
    virtual std::optional<std::string> Rewrite(lua_State* L, std::string_view source, const char* chunkName) = 0;
    // The text given last for this chunk did not compile: another to try, or nullopt to load
    // the original.
    virtual std::optional<std::string> Rejected(lua_State* L, std::string_view source, const char* chunkName) = 0;
    // The state is closing (still usable): the last moment to read what the chunks left.
    virtual void Closing(lua_State* L) = 0;
};

// luaL_loadbuffer, through the state's rewriter when it has one.
int LoadScript(lua_State* L, StateCore& core, std::string_view bytes, const char* chunkName);
// Sets the state's rewriter (null: none). The first time, wraps `loadfile` and replaces Lua's
// package.path searcher; unset, they load as before.
void SetChunkRewriter(StateCore& core, ChunkRewriter* rewriter);

} // namespace velmor::platform::lua
