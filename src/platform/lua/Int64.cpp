#include "platform/lua/Int64.h"

#include <cmath>

#include "platform/lua/EmbeddedChunk.h"
#include "platform/lua/Errors.h"
#include "platform/lua/StateCore.h"

namespace velmor::embedded {
// Returns box, boxu and store: 64-bit integers read from and written to memory through the FFI.
extern const platform::lua::EmbeddedChunk Int64Helpers;
} // namespace velmor::embedded

namespace velmor::platform::lua {

namespace {
// Below this magnitude a plain number is exact and tostring prints every digit (Lua 5.1
// formats numbers with 14 significant digits).
constexpr int64_t kPlainLimit = 100000000000000; // 10^14
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

const char kStoreKey[] = "velmor.int64.store";

void PushBoxed(lua_State* L, int helper, void* value) {
    PushRef(L, helper);
    lua_pushlightuserdata(L, value);
    lua_call(L, 1, 1);
}

// Stores the cdata at `idx` into `out` through the FFI; false when it is not convertible.
bool StoreCData(lua_State* L, int idx, void* out, bool isUnsigned) {
    idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    lua_getfield(L, LUA_REGISTRYINDEX, kStoreKey);
    lua_pushvalue(L, idx);
    lua_pushlightuserdata(L, out);
    lua_pushboolean(L, isUnsigned);
    bool ok = lua_pcall(L, 3, 0, 0) == 0;
    if (!ok) lua_pop(L, 1);
    return ok;
}
} // namespace

void OpenInt64(lua_State* L, StateCore& core) {
    if (LoadEmbedded(L, embedded::Int64Helpers) != 0) lua_error(L);
    lua_call(L, 0, 3);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kStoreKey); // for IsInteger64, which has no core
    core.refs.int64Store = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.uint64Box = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.int64Box = luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushInt64(lua_State* L, StateCore& core, int64_t value) {
    if (value > -kPlainLimit && value < kPlainLimit) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return;
    }
    PushBoxed(L, core.refs.int64Box, &value);
}

void PushUInt64(lua_State* L, StateCore& core, uint64_t value) {
    if (value < static_cast<uint64_t>(kPlainLimit)) {
        lua_pushnumber(L, static_cast<double>(value));
        return;
    }
    PushBoxed(L, core.refs.uint64Box, &value);
}

bool IsInteger64(lua_State* L, int idx) {
    int type = lua_type(L, idx);
    if (type == LUA_TNUMBER) return true;
    int64_t scratch = 0;
    return type == kLuaTypeCData && StoreCData(L, idx, &scratch, false);
}

int64_t ToInt64(lua_State* L, StateCore& core, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        double d = lua_tonumber(L, idx);
        if (!(d >= -kTwo63 && d < kTwo63)) throw ArgumentError("number out of range for a 64-bit integer");
        return static_cast<int64_t>(d);
    }
    int64_t out = 0;
    if (lua_type(L, idx) != kLuaTypeCData || !StoreCData(L, idx, &out, false))
        throw ArgumentError("a 64-bit integer was expected");
    return out;
}

uint64_t ToUInt64(lua_State* L, StateCore& core, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        double d = lua_tonumber(L, idx);
        if (!(d >= 0 && d < kTwo64)) throw ArgumentError("number out of range for an unsigned 64-bit integer");
        return static_cast<uint64_t>(d);
    }
    uint64_t out = 0;
    if (lua_type(L, idx) != kLuaTypeCData || !StoreCData(L, idx, &out, true))
        throw ArgumentError("an unsigned 64-bit integer was expected");
    return out;
}

} // namespace velmor::platform::lua
