#include "platform/lua/ClassInfo.h"
#include "platform/lua/ObjectBox.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

namespace {
// Calls factory(link) and stores its two results as fields `indexName`/`newindexName` of the
// table at `target`.
void InstallAccessors(lua_State* L, int factoryRef, int link, int target, const char* indexName,
                      const char* newindexName) {
    PushRef(L, factoryRef);
    lua_pushvalue(L, link);
    lua_call(L, 1, 2);
    lua_setfield(L, target, newindexName);
    lua_setfield(L, target, indexName);
}
} // namespace

ClassInfo& ClassRegistry::Create(lua_State* L, TypeKey key, bool engineObject,
                                 std::function<std::string(void*)> toString) {
    auto owned = std::make_unique<ClassInfo>();
    ClassInfo& info = *owned;
    info.key = key;
    info.engineObject = engineObject;
    info.toString = std::move(toString);
    info.fullName = "<unregistered class>";

    int top = lua_gettop(L);
    lua_newtable(L); // class table
    int classTable = lua_gettop(L);
    // Sized for their fields up front: no table grows while a class is made.
    // link: methods, name, base, and from MakeAccessors on the member tables and accessors
    lua_createtable(L, 0, 16);
    int link = lua_gettop(L);
    lua_pushvalue(L, classTable);
    lua_setfield(L, link, "methods");
    lua_pushstring(L, info.fullName.c_str());
    lua_setfield(L, link, "name");

    // Metatable of the class table: static properties, base lookup (MakeAccessors).
    lua_createtable(L, 0, 2);
    lua_setmetatable(L, classTable);

    lua_createtable(L, 0, 8); // metatable of instances: __index, __newindex, __gc, __eq, __tostring
    int meta = lua_gettop(L);
    lua_pushvalue(L, classTable);
    lua_setfield(L, meta, "__index");
    PushRef(L, m_Core.refs.objectGc);
    lua_setfield(L, meta, "__gc");
    if (engineObject) {
        PushRef(L, m_Core.refs.objectEq); // one shared closure: Lua 5.1 compares __eq by identity
        lua_setfield(L, meta, "__eq");
    }
    lua_pushcfunction(L, &ObjectToString);
    lua_setfield(L, meta, "__tostring");

    info.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    info.link = luaL_ref(L, LUA_REGISTRYINDEX);
    info.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);

    m_ByKey.emplace(key, std::move(owned));
    return info;
}

void ClassRegistry::MakeAccessors(lua_State* L, ClassInfo& info) {
    if (info.accessors) return;
    info.accessors = true;
    const int top = lua_gettop(L);
    PushRef(L, info.link);
    const int link = lua_gettop(L);
    for (const char* field : {"imethods", "getters", "setters", "sgetters", "ssetters"}) {
        lua_newtable(L);
        lua_setfield(L, link, field);
    }
    // The class table's: in its metatable, or kept in the link while its members wait.
    if (info.deferred) {
        InstallAccessors(L, m_Core.refs.staticFactory, link, link, "deferredIndex", "deferredNewindex");
    } else {
        PushRef(L, info.classTable);
        lua_getmetatable(L, -1);
        InstallAccessors(L, m_Core.refs.staticFactory, link, lua_gettop(L), "__index", "__newindex");
    }
    // The instances' lookup function waits in the link until the class has instance
    // properties; until then instances index the class table directly.
    InstallAccessors(L, m_Core.refs.instanceFactory, link, link, "index", "newindex");
    PushRef(L, info.metatable);
    lua_getfield(L, link, "newindex");
    lua_setfield(L, -2, "__newindex");
    if (info.getterIndex) {
        lua_getfield(L, link, "index");
        lua_setfield(L, -2, "__index");
    }
    lua_settop(L, top);
}

void ClassRegistry::UseGetterIndex(lua_State* L, ClassInfo& info) {
    // Once switched, every class then derived from it was switched too, and classes declared
    // later follow their base's switch when declared. A class without its accessors yet
    // switches when they are made.
    if (info.getterIndex) return;
    SwitchToGetterIndex(L, info);
}

void ClassRegistry::SwitchToGetterIndex(lua_State* L, ClassInfo& info) {
    if (!info.getterIndex) {
        info.getterIndex = true;
        if (info.accessors) {
            PushRef(L, info.metatable);
            PushRef(L, info.link);
            lua_getfield(L, -1, "index");
            lua_setfield(L, -3, "__index");
            lua_pop(L, 2);
        }
    }
    for (ClassInfo* d : info.derived) SwitchToGetterIndex(L, *d);
}

ClassInfo& ClassRegistry::CreateLibrary(lua_State* L) {
    m_LibraryKeys.push_back(std::make_unique<char>());
    return Create(L, m_LibraryKeys.back().get(), false, {});
}

} // namespace velmor::platform::lua
