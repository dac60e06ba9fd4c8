#include "platform/lua/ChunkRewriter.h"

#include <fstream>
#include <iterator>

#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

namespace {

const char kRewrittenKey = 0; // registry: weak-keyed set of the chunks made from rewritten text
const char kWrappedKey = 0;   // registry: true once loadfile and the searchers are wrapped

void PushRewrittenSet(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kRewrittenKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(&kRewrittenKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool WasRewritten(lua_State* L, int index) { // index > 0
    PushRewrittenSet(L);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    const bool yes = lua_toboolean(L, -1);
    lua_pop(L, 2);
    return yes;
}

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
    PushRewrittenSet(L);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Upvalues: the core (light userdata), the wrapped function. Calls it; a main chunk it
// returns from "@file" is rewritten from that file's text.
int RewritingLoader(lua_State* L) {
    auto& core = *static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    const int results = lua_gettop(L);
    if (!core.rewriter || results < 1 || !lua_isfunction(L, 1) || lua_iscfunction(L, 1) || WasRewritten(L, 1))
        return results;
    lua_Debug ar;
    lua_pushvalue(L, 1);
    lua_getinfo(L, ">S", &ar);
    if (ar.source[0] != '@' || ar.linedefined != 0 || !core.rewriter->Wants(ar.source)) return results;
    std::ifstream in(ar.source + 1, std::ios::binary);
    if (!in) return results;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    lua_pushvalue(L, 1);
    RewriteTop(L, *core.rewriter, bytes, ar.source);
    lua_replace(L, 1);
    return results;
}

void Wrap(lua_State* L, StateCore& core, int table, const char* field, int index) {
    if (field) lua_getfield(L, table, field);
    else lua_rawgeti(L, table, index);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushlightuserdata(L, &core);
    lua_insert(L, -2);
    lua_pushcclosure(L, RewritingLoader, 2);
    if (field) lua_setfield(L, table, field);
    else lua_rawseti(L, table, index);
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
    Wrap(L, core, LUA_GLOBALSINDEX, "loadfile", 0);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            const int loaders = lua_gettop(L);
            for (int i = 2, n = int(lua_objlen(L, loaders)); i <= n; ++i) Wrap(L, core, loaders, nullptr, i);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

} // namespace velmor::platform::lua
