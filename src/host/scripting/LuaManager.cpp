#include "host/scripting/LuaManager.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/AppWiring.h"
#include "host/core/BaseManagers.h"
#include "host/core/LaunchSettings.h"
#include "host/core/Facade.h"
#include "host/core/ScriptErrors.h"
#include "host/core/Util.h"
#include "host/scripting/ScriptExit.h"
#include "platform/lua/Errors.h"
#include "platform/lua/JsonModules.h"
#include "platform/lua/Registry.h"
#include "platform/lua/ScriptRoutines.h"
#include "platform/lua/StopHook.h"
#include "platform/log/EngineLog.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::LuaManager* Base::LuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }

namespace lua = platform::lua;

void LuaManager::OnCreate() {
    loader = std::make_shared<LuaLoader>();
    lua = std::make_unique<lua::LuaState>(loader);
    lua->Log().SetSink(lua::Logger::EngineLogSink(GetEngine().Log()));
    lua::OpenJsonModules(*lua);
    lua->SetTop(0);
    auto started = std::chrono::steady_clock::now();
    lua::Registry registry(*lua);
    if (const auto& bind = AppContext::Current().State<AppWiring>().bindClasses) {
        // The class tables live as long as the state: collecting while they are made frees nothing.
        lua_State* L = lua->L();
        lua_gc(L, LUA_GCSTOP, 0);
        struct Restart {
            lua_State* L;
            ~Restart() { lua_gc(L, LUA_GCRESTART, 0); }
        } restart{L};
        bind(registry);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    lua::RegisterScriptRoutines(*lua, *this);
    ReplaceScriptExit(lua->L());
    WatchScriptErrors();
    lua->Log().Info(fmt::format("Register lua type cost time: {}", seconds));
    if (const auto& told = AppContext::Current().State<LaunchSettings>().onLuaState) told(*lua);
}

void LuaManager::WatchScriptErrors() {
    // The runtime logs the script errors it caught (a beat listener, a script routine, a beat
    // the looper drives) as error lines with their traceback; they join the script-error
    // report once logged.
    auto sink = lua::Logger::EngineLogSink(GetEngine().Log());
    lua->Log().SetSink([sink](lua::LogLevel level, const std::string& line) {
        // The error a stop raises (a limit, a signal, os.exit) is a detail of the log files.
        if (level == lua::LogLevel::Error && lua::IsStopError(line)) {
            platform::QuietLineScope quiet;
            sink(lua::LogLevel::Info, line);
            return;
        }
        sink(level, line);
        if (level == lua::LogLevel::Error && line.find("stack traceback:") != std::string::npos)
            NotifyScriptError(line);
    });
}

lua::LuaState& LuaManager::State() {
    if (!lua) throw lua::StateClosedError("the Lua manager has been closed");
    return *lua;
}

void LuaManager::AddSearchFolders() {
    const auto& profile = GetEngine().Profile();
    if (const auto& first = AppContext::Current().State<LaunchSettings>().scriptFolder; !first.empty())
        State().AddSearchPath(first);
    if (profile.platform == platform::RuntimePlatform::WindowsPlayer) {
        State().AddSearchPath(profile.installDataFolder + "/AppAssets/lua");
    } else if (AppConst::DebugMode()) {
        State().AddSearchPath(AppConst::FrameworkRoot() + "/Lua");
        State().AddSearchPath(AppConst::FrameworkRoot() + "/Bridgework/Lua");
    } else {
        State().AddSearchPath(Util::DataPath() + "lua");
    }
}

void LuaManager::InitStart(std::function<void()> initOK) {
    AddSearchFolders();
    if (State().Files().BundleMode()) {
        StartRoutine(OnLoadLuaBundles([this, initOK] { StartScripts(initOK); }));
        return;
    }
    StartScripts(initOK);
}

namespace {
// The bundle list: one bundle path per line, lines split at line feeds, carriage returns
// or both. Spaces and tabs around a path are dropped and blank lines skipped: an editor's
// stray blank line must not become a request for a bundle named ".bndl".
std::vector<std::string> ReadBundleList(const std::string& path) {
    const std::string text = Util::GetFileText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const size_t first = text.find_first_not_of(" \t", start);
        if (first < end) {
            const size_t last = text.find_last_not_of(" \t", end - 1);
            lines.push_back(text.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return lines;
}
} // namespace

platform::Routine LuaManager::OnLoadLuaBundles(std::function<void()> next) {
    std::vector<std::string> lines;
    try {
        lines = ReadBundleList(Util::DataPath() + "lua/lua_bundles.txt");
    } catch (const std::exception& e) {
        Util::LogError(std::string("cannot read the Lua bundle list: ") + e.what());
        co_return;
    }
    luabundlesOnload.clear();
    for (const auto& line : lines) {
        luabundlesOnload.insert(line);
        loader->AddBundle(line, [this](const std::string& name) { luabundlesOnload.erase(name); });
    }
    while (!luabundlesOnload.empty()) co_await platform::NextFrame{};
    next();
}

void LuaManager::StartScripts(const std::function<void()>& initOK) {
    State().Start();
    State().DoFile("Main.lua");
    // Without the entry function the scripts never take over: the runtime has warned, and
    // the application hears of it as of a script error (the player fails the run).
    if (!Util::CallMethod("Main", "Start"))
        NotifyScriptError("Lua function Main.Start does not exist: the boot did not hand over to the scripts");
    m_ScriptsStarted = true;
    StartLooper();
    if (initOK) initOK();
}

void LuaManager::StartLooper() {
    platform::SceneObject* holder = Facade::AppGameManager();
    if (!holder) return;
    if (!loop) loop = platform::Ref<lua::LuaLooper>(holder->AddComponent<lua::LuaLooper>());
    if (loop) loop->SetLuaState(State());
}

void LuaManager::StartEntryScript(const std::string& file, const std::vector<std::string>& args) {
    std::filesystem::path path = std::filesystem::absolute(file);
    StartEntry(path.parent_path().generic_string(), file, args,
               [&](std::span<const lua::LuaValue> dots) { State().DoFile(path.generic_string(), dots); });
}

void LuaManager::StartEntryChunk(const std::string& code, const std::string& chunkName, const std::string& searchFolder,
                                 const std::string& argZero, const std::vector<std::string>& args) {
    StartEntry(searchFolder, argZero, args,
               [&](std::span<const lua::LuaValue> dots) { State().DoString(code, chunkName, dots); });
}

void LuaManager::StartEntry(const std::string& searchFolder, const std::string& argZero,
                            const std::vector<std::string>& args,
                            const std::function<void(std::span<const lua::LuaValue>)>& run) {
    State().Files().SetBundleMode(false); // a loose script: its modules are files beside it
    if (!searchFolder.empty()) State().AddSearchPath(searchFolder);
    if (const auto& game = AppContext::Current().State<LaunchSettings>().scriptFolder; !game.empty())
        State().AddSearchPath(game);
    State().Start();
    // The usual `arg` of a Lua interpreter: the program at -1, the script at 0, its arguments
    // from 1 on; the arguments are the main chunk's `...` too.
    lua_State* L = State().L();
    lua_createtable(L, static_cast<int>(args.size()), 2);
    lua_pushlstring(L, m_ProgramName.data(), m_ProgramName.size());
    lua_rawseti(L, -2, -1);
    lua_pushlstring(L, argZero.data(), argZero.size());
    lua_rawseti(L, -2, 0);
    lua::LuaValue::Array dots;
    for (size_t i = 0; i < args.size(); ++i) {
        lua_pushlstring(L, args[i].data(), args[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
        dots.emplace_back(args[i]);
    }
    lua_setglobal(L, "arg");
    run(dots);
    if (State().GetFunction("Main.Start", false).IsLive()) Util::CallMethod("Main", "Start");
    m_ScriptsStarted = true;
    StartLooper();
}

void LuaManager::DoFile(const std::string& filename) { State().DoFile(filename); }

std::optional<lua::LuaValue::Array> LuaManager::CallFunction(const std::string& funcName, const lua::LuaValue::Array& args) {
    auto results = State().CallFunction(funcName, args);
    if (!results) return std::nullopt;
    return lua::LuaValue::Array(*results);
}

bool LuaManager::CallFunctionInto(std::string_view funcName, std::span<const lua::LuaValue> args,
                                  lua::LuaValue::Array& results) {
    return State().CallFunctionInto(funcName, args, results);
}

void LuaManager::LuaGC() { State().Collect(); }

std::optional<lua::LuaValue::Array> LuaManager::CallScript(std::string_view module, std::string_view func,
                                                         std::span<const lua::LuaValue> args) {
    if (!lua) return std::nullopt;
    auto results = lua->CallFunction(lua::DottedName(module, func), args);
    if (!results) return std::nullopt;
    return lua::LuaValue::Array(*results);
}

lua::Logger* LuaManager::ScriptLog() { return lua && lua->IsOpen() ? &lua->Log() : nullptr; }

void LuaManager::CollectScriptGarbage() {
    if (lua) LuaGC();
}

void LuaManager::Close() {
    // Refused before anything is torn down: a script asking from inside a call gets a Lua
    // error and everything keeps running.
    if (lua && lua->InCall())
        throw lua::StateBusyError("LuaManager.Close: the Lua state cannot be closed while Lua is running");
    if (loop) GetEngine().GetScene().DestroyImmediate(loop.Get());
    loop = nullptr;
    if (lua) lua->Dispose();
    lua.reset();
    loader.reset();
}

} // namespace velmor
