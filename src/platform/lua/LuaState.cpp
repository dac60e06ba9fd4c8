/*
 * Owns a Lua state and gives the host its way in: loading chunks, calling functions by dotted
 * name, reading globals and keeping the module table. The protected calls share one stack layout:
 * the old top is remembered as base, the message handler goes to base + 1, and the function above
 * it is replaced by its results from base + 2 up. A failure turns the error value into a
 * LuaException and cuts the stack back to base. After Dispose, the methods that need the state
 * throw StateClosedError.
 */
#include "platform/lua/LuaState.h"

#include <cerrno>

#include "platform/engine/Descriptors.h"
#include "platform/lua/BaseScript.h"
#include "platform/lua/ChunkRewriter.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Namespaces.h"
#include "platform/lua/RuntimeLibrary.h"

namespace velmor::platform::lua {

namespace {
// Reads the error value in either of two shapes: a table with the message at 1 and the traceback
// at 2, or a plain value. Both texts are copied into C++ strings before the pop. The error value
// itself stays on the stack, so the caller must reset the top. A script's error(nil) gives "(error
// object is a nil value)".
LuaException ExceptionOnTop(lua_State* L) {
    std::string message, traceback;
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, 1);
        if (const char* s = lua_tostring(L, -1)) message = s;
        lua_rawgeti(L, -2, 2);
        if (const char* s = lua_tostring(L, -1)) traceback = s;
        lua_pop(L, 2);
    } else if (const char* s = lua_tostring(L, -1)) {
        message = s;
    } else {
        message = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    }
    return LuaException(std::move(message), std::move(traceback));
}
} // namespace

LuaState::LuaState(std::shared_ptr<FileSource> files) {
    lua_State* L = luaL_newstate();
    if (!L) throw std::bad_alloc();
    m_Core = std::make_shared<StateCore>(L);
    m_Core->files = files ? std::move(files) : std::make_shared<FileSource>();
    // Everything made here stays reachable: a collection meanwhile would find nothing to free.
    lua_gc(L, LUA_GCSTOP, 0);
    luaL_openlibs(L);
    OpenRuntimeLibrary(L, *m_Core);
    lua_gc(L, LUA_GCRESTART, 0);
}

LuaState::~LuaState() { Dispose(); }

void LuaState::Dispose() {
    // Closing frees the stack that a running call would return to, so every call must have ended
    // first.
    if (InCall()) throw StateBusyError("the Lua state cannot be closed while Lua is running");
    m_Core->Close();
    m_Started = false;
}

lua_State* LuaState::L() const {
    if (!m_Core->L) throw StateClosedError("the Lua state is closed");
    return m_Core->L;
}

int LuaState::GetTop() const { return lua_gettop(L()); }
void LuaState::SetTop(int top) { lua_settop(L(), top); }

void LuaState::PushLoadedModules() { lua_getfield(L(), LUA_REGISTRYINDEX, "_LOADED"); }

LuaTable LuaState::LoadedModules() {
    PushLoadedModules();
    LuaTable t(m_Core, m_Core->L, -1);
    lua_pop(m_Core->L, 1);
    return t;
}

// Runs the opener in protected mode and stores its one result under `name` in the table that
// require checks first, so scripts get the module without a file search. An opener that fails
// stores nothing. No message handler is set, so a string error arrives without a traceback.
void LuaState::SetLoadedModule(std::string_view name, lua_CFunction open) {
    lua_State* s = L();
    int top = lua_gettop(s);
    PushLoadedModules();
    lua_pushcfunction(s, open);
    if (lua_pcall(s, 0, 1, 0) != 0) {
        LuaException e = ExceptionOnTop(s);
        lua_settop(s, top);
        throw e;
    }
    lua_pushlstring(s, name.data(), name.size());
    // lua_rawset wants the key below the value, but the opener's result was pushed before the
    // name.
    lua_insert(s, -2);
    lua_rawset(s, -3);
    lua_settop(s, top);
}

void LuaState::SetFileSource(std::shared_ptr<FileSource> files) {
    // A null source is ignored, because the other methods use `files` unchecked. Folders and
    // bundles added earlier stay with the source they were added to, so set the source before
    // adding them.
    if (files) m_Core->files = std::move(files);
}

void LuaState::AddSearchPath(const std::string& folder) { m_Core->files->AddSearchPath(folder); }

void LuaState::AddBundle(const std::string& key, std::shared_ptr<const ScriptBundle> bundle) {
    m_Core->files->AddBundle(key, std::move(bundle));
}

lua_State* LuaState::Running() const {
    if (!m_Core->L) [[unlikely]]
        L(); // throws: the state is closed
    return m_Core->Thread();
}

void LuaState::ThrowTop(lua_State* s, int base) {
    // The exception is built before the stack is cut, as the cut drops the error value.
    LuaException e = ExceptionOnTop(s);
    lua_settop(s, base);
    throw e;
}

// The chunk is on top, the message handler below it at base + 1; `args` become its `...`.
std::vector<LuaValue> LuaState::RunLoadedChunk(lua_State* s, int base, std::span<const LuaValue> args) {
    if (!lua_checkstack(s, static_cast<int>(args.size()) + 4)) throw LuaException("stack overflow", "");
    for (const LuaValue& a : args) a.Push(s, *m_Core);
    if (lua_pcall(s, static_cast<int>(args.size()), LUA_MULTRET, base + 1) != 0) ThrowTop(s, base);
    std::vector<LuaValue> results;
    // With base 3 the handler is at 4 and the chunk was at 5, so three results lie at 5 to 7.
    // LUA_MULTRET keeps them all, and the stack top tells how many there are.
    for (int i = base + 2; i <= lua_gettop(s); ++i) results.push_back(LuaValue::FromStack(s, *m_Core, i));
    lua_settop(s, base);
    return results;
}

void LuaState::Start() {
    Require(kBaseScriptModule);
    // Reached only when the base script loaded; if Require throws, the state does not count as
    // started.
    m_Started = true;
}

std::vector<LuaValue> LuaState::DoFile(std::string_view fileName, std::span<const LuaValue> args) {
    lua_State* s = Running();
    auto file = m_Core->files->ReadFile(fileName);
    if (!file) throw ScriptNotFoundError("cannot open " + std::string(fileName) + (OutOfDescriptors(errno) ? ": " + NoDescriptorLeft() : ""));
    int base = lua_gettop(s);
    // The handler goes on before the chunk is loaded, which puts it at base + 1 where
    // RunLoadedChunk expects it.
    PushRef(s, m_Core->refs.chunkTraceback);
    if (LoadScript(s, *m_Core, file->bytes, file->chunkName.c_str()) != 0) ThrowTop(s, base);
    return RunLoadedChunk(s, base, args);
}

std::vector<LuaValue> LuaState::DoString(std::string_view code, std::string_view chunkName,
                                         std::span<const LuaValue> args) {
    lua_State* s = Running();
    int base = lua_gettop(s);
    PushRef(s, m_Core->refs.chunkTraceback);
    std::string name(chunkName);
    if (LoadScript(s, *m_Core, code, name.c_str()) != 0) ThrowTop(s, base);
    return RunLoadedChunk(s, base, args);
}

LuaValue LuaState::Require(std::string_view module) {
    lua_State* s = Running();
    int base = lua_gettop(s);
    PushRef(s, m_Core->refs.chunkTraceback);
    // Goes through the global require, so a module already loaded is returned from the module
    // table and not run again.
    lua_getglobal(s, "require");
    lua_pushlstring(s, module.data(), module.size());
    if (lua_pcall(s, 1, 1, base + 1) != 0) ThrowTop(s, base);
    LuaValue v = LuaValue::FromStack(s, *m_Core, -1);
    lua_settop(s, base);
    return v;
}

LuaFunction LuaState::GetFunction(const DottedName& dottedName, bool logMissing) {
    lua_State* s = Running();
    // The lookup leaves one value pushed whatever its type, hence the single pop below. Only a
    // real function gives a live handle: a table with __call counts as missing.
    const int type = PushDotted(s, m_Core->names, dottedName, m_Core->refs.dottedLookup);
    LuaFunction f;
    if (type == LUA_TFUNCTION)
        f = LuaFunction(m_Core, s, -1);
    else if (logMissing)
        m_Core->log.Warning("Lua function " + dottedName.Joined() + " does not exist");
    lua_pop(s, 1);
    return f;
}

LuaTable LuaState::GetTable(const DottedName& dottedName) {
    lua_State* s = Running();
    LuaTable t;
    if (PushDotted(s, m_Core->names, dottedName, m_Core->refs.dottedLookup) == LUA_TTABLE) t = LuaTable(m_Core, s, -1);
    lua_pop(s, 1);
    return t;
}

// Pushes the handler and the function at `dottedName` and then the arguments; returns the
// stack top before them, or -1 (nothing left pushed, the miss logged) when there is no such
// function.
// Inlined into both calls by name: they are on the host's per-frame path.
[[gnu::always_inline]] inline int LuaState::PushCall(lua_State* s, const DottedName& dottedName,
                                                     std::span<const LuaValue> args) {
    // The call itself is made here too. On success the handler is left at base + 1 and the results
    // above it, for the caller to read and then drop.
    const int base = lua_gettop(s);
    // Room for the handler, the function, the arguments and what pushing an object needs on top.
    if (!lua_checkstack(s, static_cast<int>(args.size()) + 6)) throw LuaException("stack overflow", "");
    PushRef(s, m_Core->refs.traceback);
    // The common case inline: every step a plain table holding the next one, the last a
    // function. Anything else is looked up again in full (metamethods, missing steps).
    const std::vector<int>& parts = m_Core->names.Parts(s, dottedName);
    // Each part is a registry index holding one step's name, so the key is pushed without making a
    // string. The raw reads run no metamethods.
    lua_rawgeti(s, LUA_REGISTRYINDEX, parts[0]);
    lua_rawget(s, LUA_GLOBALSINDEX);
    int type = lua_type(s, -1);
    for (size_t i = 1; i < parts.size(); ++i) {
        if (type != LUA_TTABLE) {
            // LUA_TNONE is not a function type, so a step that is not a table leads to the full
            // lookup below.
            type = LUA_TNONE;
            break;
        }
        lua_rawgeti(s, LUA_REGISTRYINDEX, parts[i]);
        lua_rawget(s, -2);
        // The value takes its parent table's place, so at any depth the function ends up at base +
        // 2.
        lua_replace(s, -2);
        type = lua_type(s, -1);
    }
    if (type != LUA_TFUNCTION) {
        // Drops the failed attempt but keeps the handler, so the full lookup's result lands at
        // base + 2 as well.
        lua_settop(s, base + 1);
        type = PushDotted(s, m_Core->names, dottedName, m_Core->refs.dottedLookup);
    }
    if (type != LUA_TFUNCTION) {
        lua_settop(s, base);
        m_Core->log.Warning("Lua function " + dottedName.Joined() + " does not exist");
        return -1;
    }
    for (const LuaValue& a : args) a.Push(s, *m_Core);
    if (lua_pcall(s, static_cast<int>(args.size()), LUA_MULTRET, base + 1) != 0) ThrowTop(s, base);
    return base;
}

std::optional<LuaResults> LuaState::CallFunction(const DottedName& dottedName, std::span<const LuaValue> args) {
    lua_State* s = Running();
    const int base = PushCall(s, dottedName, args);
    if (base < 0) return std::nullopt;
    // Built in the caller's place (a default-made optional of this size would be zeroed
    // first, a third of the call's time).
    const int top = lua_gettop(s);
    // The count leaves out the handler: with base 5 and top 8 there are two results, at 7 and 8.
    // The stack is cut only after they have been read.
    return std::optional<LuaResults>(std::in_place, static_cast<size_t>(top - base - 1), [&](LuaResults& r) {
        for (int i = base + 2; i <= top; ++i) {
            if (lua_type(s, i) == LUA_TNUMBER) r.Emplace(lua_tonumber(s, i)); // the common case, inline
            else r.Emplace(LuaValue::FromStack(s, *m_Core, i));
        }
        lua_settop(s, base);
    });
}

bool LuaState::CallFunctionInto(const DottedName& dottedName, std::span<const LuaValue> args,
                                std::vector<LuaValue>& results) {
    lua_State* s = Running();
    int base;
    // Any failure empties `results`, so a caller that reuses the vector can't take the last call's
    // values for this one's.
    try {
        base = PushCall(s, dottedName, args);
    } catch (...) {
        results.clear();
        throw;
    }
    if (base < 0) {
        results.clear();
        return false;
    }
    // The results overwrite the array's elements in place, and its storage is reused from
    // call to call.
    const int count = lua_gettop(s) - base - 1;
    // Fits the vector to this call's count: surplus elements are destroyed, and missing ones are
    // default-made before being assigned.
    results.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) results[i].AssignFromStack(s, *m_Core, base + 2 + i);
    lua_settop(s, base);
    return true;
}

void LuaState::CallOnStack(int nargs, int nresults) {
    lua_State* s = Running();
    // The caller has pushed the function and then its arguments. With top 7 and two arguments the
    // function is at 5, so base is 4; the handler is slipped in at 5 and moves the rest up by one.
    // On an error the function and arguments are gone too.
    const int base = lua_gettop(s) - nargs - 1;
    PushRef(s, m_Core->refs.traceback);
    lua_insert(s, base + 1);
    if (lua_pcall(s, nargs, nresults, base + 1) != 0) ThrowTop(s, base);
    // Taking the handler out moves the results down to where the function was, as after a plain
    // lua_call.
    lua_remove(s, base + 1);
}

LuaValue LuaState::GetGlobal(const DottedName& dottedName) {
    lua_State* s = Running();
    PushDotted(s, m_Core->names, dottedName, m_Core->refs.dottedLookup);
    LuaValue v = LuaValue::FromStack(s, *m_Core, -1);
    lua_pop(s, 1);
    return v;
}

void LuaState::SetGlobal(const std::string& name, const LuaValue& value) {
    lua_State* s = Running();
    value.Push(s, *m_Core);
    lua_setglobal(s, name.c_str());
}

void LuaState::Collect() {
    lua_State* s = L();
    // Released handles still hold their registry slots, which would keep their values alive
    // through this collection.
    m_Core->FreeReleased();
    lua_gc(s, LUA_GCCOLLECT, 0);
}

void LuaState::FreeReleasedReferences() { m_Core->FreeReleased(); }

size_t LuaState::MemoryBytes() const {
    lua_State* s = L();
    // Lua reports whole KiB and the remaining bytes apart: 300 and 512 make 307712 bytes.
    return static_cast<size_t>(lua_gc(s, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(s, LUA_GCCOUNTB, 0));
}

} // namespace velmor::platform::lua
