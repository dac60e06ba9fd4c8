#include "platform/lua/RuntimeLibrary.h"

#include "platform/log/EngineLog.h"

#include <cerrno>
#include <string>

#include "platform/lua/BaseScript.h"
#include "platform/lua/ByteArray.h"
#include "platform/lua/CallGuard.h"
#include "platform/lua/ChunkRewriter.h"
#include "platform/lua/EmbeddedChunk.h"
#include "platform/lua/ValueGlue.h"
#include "platform/lua/Errors.h"
#include "platform/lua/FileSource.h"
#include "platform/lua/Int64.h"
#include "platform/lua/Namespaces.h"
#include "platform/lua/ObjectBox.h"
#include "platform/lua/StateCore.h"
#include "platform/engine/Descriptors.h"

namespace velmor::embedded {
// Member lookup of classes, in Lua so that LuaJIT compiles it into the caller's trace.
// `link` = {methods = class table, imethods, getters, setters, sgetters, ssetters,
// base = link, name}. Members found through a base are cached in the derived class's
// imethods/getters/setters.
extern const platform::lua::EmbeddedChunk Accessors;
// The base script built into the runtime (BaseScript.h).
extern const platform::lua::EmbeddedChunk RuntimeBase;
} // namespace velmor::embedded

namespace velmor::platform::lua {

namespace {

StateCore& CoreOf(lua_State* L) { return *static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(1))); }

// populate(classTable) of the deferred metamethods; upvalues: the deferred classes, the core.
int StoreDeferredMembers(lua_State* L) {
    lua_settop(L, 1);
    lua_rawget(L, lua_upvalueindex(1));
    auto* info = static_cast<ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (info) static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(2)))->classes.StorePending(L, *info);
    return 0;
}

void PushClosure(lua_State* L, StateCore& core, lua_CFunction fn) {
    lua_pushlightuserdata(L, &core);
    lua_pushcclosure(L, fn, 1);
}

// Joins the arguments with tabs, each through the global tostring (as print does), and
// leaves the line on top of the stack.
void JoinArguments(lua_State* L) {
    int n = lua_gettop(L);
    luaL_Buffer b;
    lua_getglobal(L, "tostring");
    int tostr = lua_gettop(L);
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, tostr);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
}

template <LogLevel Level>
int WriteTop(lua_State* L, void*) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    ScriptLineScope scripts; // the console tells these lines from the host's own
    CoreOf(L).log.Write(Level, std::string_view(s, len));
    return 0;
}

template <LogLevel Level>
int LogArguments(lua_State* L) {
    if (!CoreOf(L).log.Enabled()) return 0;
    JoinArguments(L);
    return CallGuarded(L, &WriteTop<Level>, nullptr);
}

// print: a script line at the information level that the console shows at any level.
int Print(lua_State* L) {
    PrintLineScope printing;
    return LogArguments<LogLevel::Info>(L);
}

int SetLoggerEnabled(lua_State* L) {
    CoreOf(L).log.SetEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}

int IsLoggerEnabled(lua_State* L) {
    lua_pushboolean(L, CoreOf(L).log.Enabled());
    return 1;
}

int IsNone(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    ObjectBox* box = ToObjectBox(L, 1);
    lua_pushboolean(L, box && !box->IsAlive());
    return 1;
}

// Pushes the loaded chunk of script file/module `name` (arg 1); used by dofile and require.
template <bool Module>
int LoadNamed(lua_State* L, void*) {
    StateCore& core = CoreOf(L);
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    std::string_view name(s, len);
    std::optional<ScriptFile> file;
    if (core.files) file = Module ? core.files->FindModule(name) : core.files->ReadFile(name);
    const bool builtIn = !file && Module && name == kBaseScriptModule;
    if (!file && !builtIn) {
        if constexpr (Module) {
            lua_pushfstring(L, "\n\tno script '%s' in the search folders or bundles", s);
            return 1;
        }
        throw ScriptNotFoundError("cannot open " + std::string(name) + (OutOfDescriptors(errno) ? ": " + NoDescriptorLeft() : ""));
    }
    const int status = builtIn ? LoadEmbedded(L, embedded::RuntimeBase)
                               : LoadScript(L, core, file->bytes, file->chunkName.c_str());
    if (status != 0) {
        size_t n = 0;
        const char* msg = lua_tolstring(L, -1, &n);
        const std::string chunkName = builtIn ? embedded::RuntimeBase.name : file->chunkName;
        std::string text = Module ? "error loading module '" + std::string(name) + "' from '" + chunkName.substr(1) +
                                        "':\n\t" + std::string(msg, n)
                                  : std::string(msg, n);
        lua_pop(L, 1);
        throw LuaException(text, "");
    }
    return 1;
}

int DoFile(lua_State* L) {
    lua_settop(L, 1);
    CallGuarded(L, &LoadNamed<false>, nullptr);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

int Searcher(lua_State* L) {
    lua_settop(L, 1);
    return CallGuarded(L, &LoadNamed<true>, nullptr);
}

void SetField(lua_State* L, const char* name, lua_CFunction fn, StateCore& core) {
    PushClosure(L, core, fn);
    lua_setfield(L, -2, name);
}
} // namespace

int TracebackHandler(lua_State* L) {
    if (auto* core = static_cast<StateCore*>(lua_touserdata(L, lua_upvalueindex(1))); core && core->errorWatch)
        core->errorWatch(core->errorWatchData, L, lua_toboolean(L, lua_upvalueindex(2)) != 0);
    lua_createtable(L, 2, 0);
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        lua_pushvalue(L, 1);
    } else if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
        // the object's own text
    } else {
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    lua_rawseti(L, -2, 1);
    luaL_traceback(L, L, nullptr, 1);
    lua_rawseti(L, -2, 2);
    return 1;
}

void OpenRuntimeLibrary(lua_State* L, StateCore& core) {
    int top = lua_gettop(L);

    lua_pushlightuserdata(L, &core);
    lua_pushboolean(L, 0);
    lua_pushcclosure(L, TracebackHandler, 2);
    core.refs.traceback = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &core);
    lua_pushboolean(L, 1);
    lua_pushcclosure(L, TracebackHandler, 2);
    core.refs.chunkTraceback = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, DottedLookup);
    core.refs.dottedLookup = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L); // identity cache: weak values, so it never keeps an object alive
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    core.refs.objectCache = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, ObjectGc);
    core.refs.objectGc = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, ObjectEq);
    core.refs.objectEq = luaL_ref(L, LUA_REGISTRYINDEX);

    if (LoadEmbedded(L, embedded::Accessors) != 0) lua_error(L);
    lua_call(L, 0, 5);
    lua_createtable(L, 0, 64); // a program's classes wait here from start-up: sized for them
    lua_pushvalue(L, -1);
    core.refs.deferredClasses = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &core);
    lua_pushcclosure(L, StoreDeferredMembers, 2);
    lua_call(L, 1, 2);
    core.refs.deferredNewindex = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.deferredIndex = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.settable = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.gettable = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.staticFactory = luaL_ref(L, LUA_REGISTRYINDEX);
    core.refs.instanceFactory = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    SetField(L, "IsNone", IsNone, core);
    lua_setglobal(L, "LuaRuntime");

    OpenInt64(L, core);
    OpenByteArrays(L, core);
    OpenValueTypes(L);

    lua_newtable(L);
    SetField(L, "Log", LogArguments<LogLevel::Info>, core);
    SetField(L, "LogWarning", LogArguments<LogLevel::Warning>, core);
    SetField(L, "LogError", LogArguments<LogLevel::Error>, core);
    SetField(L, "SetEnabled", SetLoggerEnabled, core);
    SetField(L, "IsEnabled", IsLoggerEnabled, core);
    lua_setglobal(L, "LuaLogger");

    PushClosure(L, core, Print);
    lua_setglobal(L, "print");
    PushClosure(L, core, DoFile);
    lua_setglobal(L, "dofile");

    // require: our searcher (the search folders, the bundles) goes in after the preload one;
    // Lua's own searchers follow, on package.path and package.cpath as the scripts leave them.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    for (int i = static_cast<int>(lua_objlen(L, -1)); i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    PushClosure(L, core, Searcher);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);

    lua_settop(L, top);
}

} // namespace velmor::platform::lua
