/*
 * Gives Lua enumerations whose values are tagged userdata, one per number and enumeration.
 * DeclareEnum builds the shared tables and must run before AddEnumValue, which needs the registry
 * references it stores. Values pushed from C++, registered by name or made by IntToEnum all pass
 * through PushValue, which reuses the userdata cached for that number. The readers recognise such
 * a userdata by its size and tag and take the number straight from it.
 */
#include "platform/lua/Enum.h"

#include <new>

#include "platform/lua/CallGuard.h"
#include "platform/lua/Namespaces.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

namespace {
// Each box points at its EnumInfo, so the info must outlive every value scripts still hold.
struct EnumBox {
    static constexpr uint32_t kMagic = 0x56454e4d;
    uint32_t magic = kMagic;
    const EnumInfo* info = nullptr;
    int64_t value = 0;
};

// The size is compared before the tag is read, so a smaller foreign userdata is never read past
// its end.
EnumBox* ToEnumBox(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(EnumBox)) return nullptr;
    auto* box = static_cast<EnumBox*>(lua_touserdata(L, idx));
    return box->magic == EnumBox::kMagic ? box : nullptr;
}

// Leaves exactly one value on the stack, whether it was cached or made now.
void PushValue(lua_State* L, const EnumInfo& info, int64_t value) {
    PushRef(L, info.values);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    auto* box = new (lua_newuserdata(L, sizeof(EnumBox))) EnumBox();
    box->info = &info;
    box->value = value;
    PushRef(L, info.metatable);
    lua_setmetatable(L, -2);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_pushvalue(L, -2);
    // The stack is values table, box, number, box, so -4 is the table; the first box stays behind
    // as the result.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// An unnamed value prints in Lua's own number format, so 7 gives "7" and not "7.000000".
int EnumToString(lua_State* L) {
    EnumBox* box = ToEnumBox(L, 1);
    if (!box) return luaL_typerror(L, 1, "enumeration value");
    auto it = box->info->names.find(box->value);
    if (it != box->info->names.end())
        lua_pushlstring(L, it->second.data(), it->second.size());
    else
        lua_pushfstring(L, "%f", static_cast<lua_Number>(box->value));
    return 1;
}

int EnumToInt(lua_State* L) {
    EnumBox* box = ToEnumBox(L, 1);
    if (!box) return luaL_typerror(L, 1, "enumeration value");
    lua_pushnumber(L, static_cast<lua_Number>(box->value));
    return 1;
}

// Lua calls this for two different userdata; the same userdata compares equal without it.
int EnumEq(lua_State* L) {
    EnumBox* a = ToEnumBox(L, 1);
    EnumBox* b = ToEnumBox(L, 2);
    lua_pushboolean(L, a && b && a->info == b->info && a->value == b->value);
    return 1;
}

// A value of this enumeration comes back unchanged, while one of another enumeration fails the
// number check. Fractions are cut off, so 2.9 gives the value for 2, and a number without a name
// is accepted.
int IntToEnum(lua_State* L) {
    auto* info = static_cast<const EnumInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (EnumBox* box = ToEnumBox(L, 1); box && box->info == info) {
        lua_pushvalue(L, 1);
        return 1;
    }
    lua_Number n = luaL_checknumber(L, 1);
    PushValue(L, *info, static_cast<int64_t>(n));
    return 1;
}

int ReadOnly(lua_State* L) { return luaL_error(L, "attempt to write a read-only enumeration"); }
} // namespace

EnumInfo& DeclareEnum(lua_State* L, StateCore& core, TypeKey key, const std::string& ns, const std::string& name) {
    auto& slot = core.enums[key];
    if (!slot) slot = std::make_unique<EnumInfo>();
    EnumInfo& info = *slot;
    info.key = key;
    info.fullName = ns.empty() ? name : ns + "." + name;
    info.ns = ns;
    info.name = name;
    // A negative sequence marks the first declaration; declaring again keeps the place and does
    // not record IntToEnum twice.
    if (info.sequence < 0) {
        info.sequence = core.declarations++;
        RecordMember(info.members, "IntToEnum", MemberKind::Function, true);
    }
    int top = lua_gettop(L);
    if (info.metatable == LUA_NOREF) {
        // One __eq for every enumeration: Lua 5.1 only calls __eq when both sides share it.
        lua_getfield(L, LUA_REGISTRYINDEX, "velmor.enum.eq");
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_pushcfunction(L, EnumEq);
            lua_pushvalue(L, -1);
            lua_setfield(L, LUA_REGISTRYINDEX, "velmor.enum.eq");
        }
        lua_newtable(L);
        lua_insert(L, -2);
        lua_setfield(L, -2, "__eq");
        lua_pushcfunction(L, EnumToString);
        lua_setfield(L, -2, "__tostring");
        lua_newtable(L);
        lua_pushcfunction(L, EnumToInt);
        lua_setfield(L, -2, "ToInt");
        lua_setfield(L, -2, "__index");
        info.metatable = luaL_ref(L, LUA_REGISTRYINDEX);

        lua_newtable(L);
        info.values = luaL_ref(L, LUA_REGISTRYINDEX);

        lua_newtable(L);
        // The info is a separate heap object owned by its slot, so this address holds even if the
        // map moves its entries.
        lua_pushlightuserdata(L, &info);
        lua_pushcclosure(L, IntToEnum, 1);
        lua_setfield(L, -2, "IntToEnum");
        info.byName = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // The enumeration table: empty, reading through to the values, refusing writes.
    lua_newtable(L);
    // Lua calls __newindex for keys the table itself lacks, so the values must stay in byName;
    // stored here, they could be overwritten.
    lua_newtable(L);
    PushRef(L, info.byName);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, ReadOnly);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    PushNamespace(L, ns);
    lua_pushstring(L, name.c_str());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_settop(L, top);
    return info;
}

// When two names share a number, emplace keeps the first: after A = 1 and B = 1 both fields hold
// the same userdata, and tostring gives "A".
void AddEnumValue(lua_State* L, StateCore& core, EnumInfo& info, const std::string& name, int64_t value) {
    info.names.emplace(value, name);
    RecordMember(info.members, name, MemberKind::EnumValue, true);
    PushRef(L, info.byName);
    PushValue(L, info, value);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

void PushEnum(lua_State* L, StateCore& core, TypeKey key, int64_t value) {
    auto it = core.enums.find(key);
    if (it == core.enums.end()) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return;
    }
    PushValue(L, *it->second, value);
}

// Numbers pass without a check that the enumeration has such a value.
bool IsEnum(lua_State* L, int idx, TypeKey key) {
    if (lua_type(L, idx) == LUA_TNUMBER) return true;
    EnumBox* box = ToEnumBox(L, idx);
    return box && box->info->key == key;
}

// `out` may be null, and is left untouched when the value is no enumeration value.
bool ToAnyEnum(lua_State* L, int idx, int64_t* out) {
    EnumBox* box = ToEnumBox(L, idx);
    if (box && out) *out = box->value;
    return box != nullptr;
}

int64_t ToEnum(lua_State* L, int idx) {
    if (EnumBox* box = ToEnumBox(L, idx)) return box->value;
    return static_cast<int64_t>(lua_tonumber(L, idx));
}

} // namespace velmor::platform::lua
