/*
 * Gives Lua scripts mutable, fixed-length byte buffers, each a full userdata holding a small
 * header followed directly by its bytes. PushByteArray copies host data into a new userdata and
 * attaches the shared metatable, whose functions then serve script access by 1-based index.
 * OpenByteArrays must run first, since it stores that metatable's registry reference in the
 * StateCore.
 */
#include "platform/lua/ByteArray.h"

#include <cstring>
#include <new>

#include "platform/lua/CallGuard.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

namespace {
struct Header {
    static constexpr uint32_t kMagic = 0x56425954;
    uint32_t magic = kMagic;
    size_t size = 0;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

Header* ToHeader(lua_State* L, int idx) {
    // The length is tested before the cast, so the magic is never read from a userdata shorter
    // than a header.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(Header)) return nullptr;
    auto* h = static_cast<Header*>(lua_touserdata(L, idx));
    return h->magic == Header::kMagic && lua_objlen(L, idx) == sizeof(Header) + h->size ? h : nullptr;
}

Header& Self(lua_State* L) {
    Header* h = ToHeader(L, 1);
    // luaL_typerror raises a Lua error and does not return, so h is non-null below.
    if (!h) luaL_typerror(L, 1, "byte array");
    return *h;
}

int Length(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(Self(L).size));
    return 1;
}

int ToString(lua_State* L) {
    Header& h = Self(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(h.Data()), h.size);
    return 1;
}

int Index(lua_State* L) {
    Header& h = Self(L);
    if (lua_type(L, 2) == LUA_TNUMBER) {
        lua_Number i = lua_tonumber(L, 2);
        // The round trip through size_t rejects fractions: 1.5 becomes 1, differs, and yields nil,
        // as do 0 and size + 1.
        if (i >= 1 && i <= static_cast<lua_Number>(h.size) && i == static_cast<lua_Number>(static_cast<size_t>(i)))
            lua_pushnumber(L, h.Data()[static_cast<size_t>(i) - 1]);
        else
            lua_pushnil(L);
        return 1;
    }
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "methods");
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

int NewIndex(lua_State* L) {
    Header& h = Self(L);
    lua_Number i = luaL_checknumber(L, 2);
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!(i >= 1 && i <= static_cast<lua_Number>(h.size)))
        return luaL_error(L, "byte index %f out of range 1..%d", i, static_cast<int>(h.size));
    auto v = static_cast<long long>(luaL_checknumber(L, 3));
    // Only the low eight bits are kept: 256 stores 0 and -1 stores 255.
    h.Data()[static_cast<size_t>(i) - 1] = static_cast<uint8_t>(v & 0xff);
    return 0;
}

int FromString(lua_State* L) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    auto* core = static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(1)));
    PushByteArray(L, *core, reinterpret_cast<const uint8_t*>(s), n);
    return 1;
}
} // namespace

void OpenByteArrays(lua_State* L, StateCore& core) {
    // The LuaRuntime global must already exist, because ToBytes is set on it below.
    lua_newtable(L);
    lua_pushcfunction(L, Length);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, Index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, NewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, ToString);
    lua_setfield(L, -2, "__tostring");
    lua_newtable(L);
    lua_pushcfunction(L, ToString);
    lua_setfield(L, -2, "ToString");
    lua_setfield(L, -2, "methods");
    core.refs.byteArrayMeta = luaL_ref(L, LUA_REGISTRYINDEX);

    // LuaRuntime.ToBytes
    lua_getglobal(L, "LuaRuntime");
    // Held as a bare pointer, so core must outlive every call to ToBytes.
    lua_pushlightuserdata(L, &core);
    lua_pushcclosure(L, FromString, 1);
    lua_setfield(L, -2, "ToBytes");
    lua_pop(L, 1);
}

void PushByteArray(lua_State* L, StateCore& core, const uint8_t* data, size_t size) {
    void* mem = lua_newuserdata(L, sizeof(Header) + size);
    auto* h = new (mem) Header();
    h->size = size;
    if (size) std::memcpy(h->Data(), data, size);
    PushRef(L, core.refs.byteArrayMeta);
    lua_setmetatable(L, -2);
}

// The span points into the userdata's own memory and is valid only while Lua keeps that value
// alive. An empty array and a non-array both give an empty span; ok tells them apart.
std::span<uint8_t> ToByteArray(lua_State* L, int idx, bool* ok) {
    Header* h = ToHeader(L, idx);
    if (ok) *ok = h != nullptr;
    return h ? std::span<uint8_t>(h->Data(), h->size) : std::span<uint8_t>();
}

bool IsByteArray(lua_State* L, int idx) { return ToHeader(L, idx) != nullptr; }

} // namespace velmor::platform::lua
