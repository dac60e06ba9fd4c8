#include "platform/lua/ChunkRewriter.h"

#include <fstream>
#include <iterator>

#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

namespace {

const char kWrappedKey = 0; // registry: true once loadfile and the searcher are replaced

// The chunk on top, loaded from `bytes`, is replaced by the rewritten one when there is one.
void RewriteTop(lua_State* L, ChunkRewriter& rewriter, std::string_view bytes, const char* chunkName) {
    auto text = rewriter.Rewrite(L, bytes, chunkName);
    for (;;) {
        if (!text) return;
        if (luaL_loadbuffer(L, text->data(), text->size(), chunkName) == 0) break;
        lua_pop(L, 1);
        text = rewriter.Rejected(L, bytes, chunkName);
    }
    lua_remove(L, -2);
}

// The main chunk on top, loaded from the file its name gives, is replaced by the rewritten one
// when the rewriter wants it (the file's text is read again).
void RewriteTopFromFile(lua_State* L, StateCore& core) {
    if (!core.rewriter || !lua_isfunction(L, -1) || lua_iscfunction(L, -1)) return;
    lua_Debug ar;
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">S", &ar);
    if (ar.source[0] != '@' || ar.linedefined != 0 || !core.rewriter->Wants(ar.source)) return;
    std::ifstream in(ar.source + 1, std::ios::binary);
    if (!in) return;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RewriteTop(L, *core.rewriter, bytes, ar.source);
}

// loadfile; upvalues: the core (light userdata), the original loadfile.
int RewritingLoadFile(lua_State* L) {
    auto& core = *static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    if (lua_gettop(L) >= 1) {
        lua_pushvalue(L, 1);
        RewriteTopFromFile(L, core);
        lua_replace(L, 1);
    }
    return lua_gettop(L);
}

// Lua's own searcher on package.path, as LuaJIT's does it (the same messages, one C frame in a
// traceback), the chunk rewritten; upvalues: the core, the package table.
int RewritingPathSearcher(lua_State* L) {
    auto& core = *static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(2), "path");
    if (!lua_isstring(L, -1)) luaL_error(L, LUA_QL("package.%s") " must be a string", "path");
    const int path = lua_gettop(L);
    lua_getfield(L, lua_upvalueindex(2), "searchpath");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, path);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2)) return 1; // the files it tried
    lua_pop(L, 1);
    const char* filename = lua_tostring(L, -1);
    if (luaL_loadfile(L, filename) != 0)
        luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name, filename, lua_tostring(L, -1));
    RewriteTopFromFile(L, core);
    return 1;
}

} // namespace

int LoadScript(lua_State* L, StateCore& core, std::string_view bytes, const char* chunkName) {
    const int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName);
    if (status == 0 && core.rewriter && core.rewriter->Wants(chunkName)) RewriteTop(L, *core.rewriter, bytes, chunkName);
    return status;
}

void SetChunkRewriter(StateCore& core, ChunkRewriter* rewriter) {
    core.rewriter = rewriter;
    lua_State* L = core.L;
    if (!rewriter || !L) return;
    lua_pushlightuserdata(L, const_cast<char*>(&kWrappedKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool wrapped = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (wrapped) return;
    lua_pushlightuserdata(L, const_cast<char*>(&kWrappedKey));
    lua_pushboolean(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "loadfile");
    if (lua_isfunction(L, -1)) {
        lua_pushlightuserdata(L, &core);
        lua_insert(L, -2);
        lua_pushcclosure(L, RewritingLoadFile, 2);
        lua_setglobal(L, "loadfile");
    } else {
        lua_pop(L, 1);
    }
    // The runtime's searcher is package.loaders[2] (it loads through LoadScript); Lua's own on
    // package.path follows it.
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        lua_getfield(L, -2, "searchpath");
        if (lua_istable(L, -2) && lua_isfunction(L, -1)) {
            lua_rawgeti(L, -2, 3);
            const bool stock = lua_iscfunction(L, -1);
            lua_pop(L, 1);
            if (stock) {
                lua_pushlightuserdata(L, &core);
                lua_pushvalue(L, -4);
                lua_pushcclosure(L, RewritingPathSearcher, 2);
                lua_rawseti(L, -3, 3);
            }
        }
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
}

} // namespace velmor::platform::lua
