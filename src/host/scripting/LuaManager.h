#pragma once
// The Lua manager owns the single Lua machine: created (with every exported class bound,
// through the application's wiring) when the manager is created, started on request (search path, Lua bundles in bundle
// mode, "Main.lua", Main.Start, the per-frame looper), closed by the game manager.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/Manager.h"
#include "host/core/ScriptHost.h"
#include "host/scripting/LuaLoader.h"
#include "platform/lua/LuaLooper.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/LuaValue.h"

namespace velmor {

class LuaManager : public Manager, public ScriptHost {
public:
    const char* KindName() const override { return "LuaManager"; }

    // Sets the search path, registers the Lua bundles in bundle mode (over frames), starts
    // the state, runs "Main.lua", calls Main.Start, starts the looper, then initOK.
    // Errors of "Main.lua" or Main.Start reach the caller of the step that runs them.
    void InitStart(std::function<void()> initOK = {});
    // Runs one script file as the entry file (its folder joins the search path, then the
    // state starts, the file runs, Main.Start is called when the script defines it, and
    // the looper starts). Used to run scripts without a game package. `args` become the
    // global table `arg`: arg[0] the file as given, arg[1..n] the arguments.
    void StartEntryScript(const std::string& file, const std::vector<std::string>& args = {});
    // The same for source text (`exec -`, `-e`): `searchFolder` (when not empty) joins the
    // search path and arg[0] is `argZero`.
    void StartEntryChunk(const std::string& code, const std::string& chunkName, const std::string& searchFolder,
                         const std::string& argZero, const std::vector<std::string>& args = {});
    // arg[-1] of entry scripts: the program that runs them (default "velmor-player").
    void SetProgramName(std::string name) { m_ProgramName = std::move(name); }
    void DoFile(const std::string& filename);
    // The function's results, or none when it does not exist (logged by the runtime).
    std::optional<platform::lua::LuaValue::Array> CallFunction(const std::string& funcName,
                                                               const platform::lua::LuaValue::Array& args = {});
    // The same for callers that call often: the results replace the contents of `results`
    // (its storage is reused); false, `results` empty, when the function does not exist.
    bool CallFunctionInto(std::string_view funcName, std::span<const platform::lua::LuaValue> args,
                          platform::lua::LuaValue::Array& results);
    void LuaGC();
    // Destroys the looper, disposes the state, drops the loader. Safe to call twice.
    // Called from a script (Lua is running), it is refused with StateBusyError before
    // anything is torn down.
    void Close();
    // None after Close.
    platform::lua::LuaState* GetLuaState() { return lua.get(); }
    platform::lua::LuaLooper* GetLuaLooper() { return loop.Get(); }
    LuaLoader* Loader() { return loader.get(); }
    // Names of Lua bundles requested and not yet registered.
    const std::set<std::string>& BundlesOnLoad() const { return luabundlesOnload; }
    // Whether the scripts have been started (entry function called).
    bool ScriptsStarted() const { return m_ScriptsStarted; }

    // --- ScriptHost ---------------------------------------------------------------------
    std::optional<platform::lua::LuaValue::Array> CallScript(std::string_view module, std::string_view func,
                                                           std::span<const platform::lua::LuaValue> args) override;
    platform::lua::Logger* ScriptLog() override;
    void CollectScriptGarbage() override;
    platform::lua::LuaState* ScriptState() override { return lua.get(); }

protected:
    void OnCreate() override;

private:
    platform::lua::LuaState& State(); // throws once closed
    void AddSearchFolders();
    platform::Routine OnLoadLuaBundles(std::function<void()> next);
    void StartScripts(const std::function<void()>& initOK);
    void StartLooper();
    void WatchScriptErrors();
    void StartEntry(const std::string& searchFolder, const std::string& argZero, const std::vector<std::string>& args,
                    const std::function<void(std::span<const platform::lua::LuaValue>)>& run);

    std::unique_ptr<platform::lua::LuaState> lua;
    std::shared_ptr<LuaLoader> loader;
    platform::Ref<platform::lua::LuaLooper> loop;
    std::set<std::string> luabundlesOnload;
    bool m_ScriptsStarted = false;
    std::string m_ProgramName = "velmor-player";
};

} // namespace velmor
