#pragma once
// LuaState: one Lua virtual machine (LuaJIT, Lua 5.1 API) with the binding runtime.
//
// Creation opens the standard libraries and the runtime library (RuntimeLibrary.h); Start
// loads the base script (BaseScript.h). Dispose (or destruction) closes the machine: from
// its first step every handle on a Lua value is none and every operation below that needs
// the machine throws StateClosedError. Main thread only.
//
// Lua errors raised by code run from here come back as LuaException (message and
// traceback) with the stack as it was.
#include <lua.hpp>

#include <memory>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/FileSource.h"
#include "platform/lua/Logger.h"
#include "platform/lua/LuaReference.h"
#include "platform/lua/LuaValue.h"
#include "platform/lua/LuaResults.h"
#include "platform/lua/Namespaces.h"
#include "platform/lua/ScriptBundle.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

class LuaState {
public:
    // `files` is the script source (a default one when null); it may be shared with the
    // host's loader.
    explicit LuaState(std::shared_ptr<FileSource> files = nullptr);
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    bool IsOpen() const { return m_Core->L != nullptr; }
    // Whether a bound C++ function is running now (Lua is on the C stack below the caller).
    bool InCall() const { return m_Core->nativeDepth > 0; }
    // Closes the state. Throws StateBusyError (and closes nothing) while InCall(): the
    // running Lua code would return into a freed state.
    void Dispose();

    // The main thread; throws StateClosedError once disposed.
    lua_State* L() const;
    StateCore& Core() { return *m_Core; }
    const std::shared_ptr<StateCore>& SharedCore() const { return m_Core; }
    Logger& Log() { return m_Core->log; }

    // --- stack and modules -----------------------------------------------------------
    int GetTop() const;
    void SetTop(int top);
    // Pushes package.loaded, the table of loaded modules.
    void PushLoadedModules();
    LuaTable LoadedModules();
    // Calls `open` (a lua_CFunction such as luaopen_cjson) and stores its result in the
    // loaded modules under `name`, so require(name) returns it.
    void SetLoadedModule(std::string_view name, lua_CFunction open);

    // --- script source ---------------------------------------------------------------
    FileSource& Files() { return *m_Core->files; }
    void SetFileSource(std::shared_ptr<FileSource> files);
    // Adds folder's "?.lua" pattern to the file source (package.path is the scripts' own).
    void AddSearchPath(const std::string& folder);
    // Registers an opened bundle under `key` (see FileSource.h for the naming).
    void AddBundle(const std::string& key, std::shared_ptr<const ScriptBundle> bundle);

    // --- running ---------------------------------------------------------------------
    // Loads the base script. May be called again (the beats are kept).
    void Start();
    bool Started() const { return m_Started; }
    // Runs the script file `fileName` (found through the file source) with `args` as its
    // `...` and returns its results. Throws ScriptNotFoundError when it is found nowhere.
    std::vector<LuaValue> DoFile(std::string_view fileName, std::span<const LuaValue> args = {});
    // Runs a chunk of source text.
    std::vector<LuaValue> DoString(std::string_view code, std::string_view chunkName = "=(string)",
                                   std::span<const LuaValue> args = {});
    // require(module)'s results.
    LuaValue Require(std::string_view module);

    // The function at the dotted global name ("Main.Start": field Start of global table
    // Main), or none. With `logMissing`, a missing one is logged as a warning.
    LuaFunction GetFunction(const DottedName& dottedName, bool logMissing = true);
    LuaTable GetTable(const DottedName& dottedName);
    // Calls the function at the dotted name with `args`; its results (a few held inline, no
    // allocation), or nullopt (logged) when there is no such function.
    std::optional<LuaResults> CallFunction(const DottedName& dottedName, std::span<const LuaValue> args);
    std::optional<LuaResults> CallFunction(const DottedName& dottedName, const std::vector<LuaValue>& args) {
        return CallFunction(dottedName, std::span<const LuaValue>(args));
    }
    std::optional<LuaResults> CallFunction(const DottedName& dottedName, std::initializer_list<LuaValue> args) {
        return CallFunction(dottedName, std::span<const LuaValue>(args.begin(), args.size()));
    }

    // The same, writing the results into `results` (cleared first; its storage is reused):
    // false, and `results` empty, when there is no such function.
    bool CallFunctionInto(const DottedName& dottedName, std::span<const LuaValue> args, std::vector<LuaValue>& results);

    // The thread calls from C++ run on (see Running below); throws when closed.
    lua_State* Thread() const { return Running(); }
    // Calls the function pushed on Thread() below its `nargs` arguments, with the traceback
    // handler, and leaves `nresults` results. A Lua error comes back as LuaException with the
    // function and its arguments gone, as from CallFunction.
    void CallOnStack(int nargs, int nresults);

    LuaValue GetGlobal(const DottedName& dottedName);
    void SetGlobal(const std::string& name, const LuaValue& value);

    // --- memory ----------------------------------------------------------------------
    // A full garbage collection, after freeing released references.
    void Collect();
    // Frees the registry slots of released handles (the looper does this every frame).
    void FreeReleasedReferences();
    // Memory in use by the machine, in bytes.
    size_t MemoryBytes() const;

private:
    // The thread to run on: the one inside the innermost bound C++ call (a coroutine may be
    // calling the host, which calls back), else the main thread. Throws when closed.
    lua_State* Running() const;
    std::vector<LuaValue> RunLoadedChunk(lua_State* s, int base, std::span<const LuaValue> args);
    int PushCall(lua_State* s, const DottedName& dottedName, std::span<const LuaValue> args);
    void ThrowTop(lua_State* s, int base);

    std::shared_ptr<StateCore> m_Core;
    bool m_Started = false;
};

} // namespace velmor::platform::lua
