// velmor-player exec: one script on the full application, no game package.
#include <filesystem>
#include <iostream>
#include <memory>

#include "Modes.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/FirstScene.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

namespace {
// An error line of the Lua runtime that carries a traceback is an error no script caught
// (a failing beat listener, routine or callback): the run ends with it.
bool IsUncaughtError(platform::lua::LogLevel level, const std::string& line) {
    return level == platform::lua::LogLevel::Error && line.find("stack traceback:") != std::string::npos;
}
} // namespace

int ExecScript(const PlayerOptions& options, const std::string& script) {
    if (!std::filesystem::is_regular_file(script)) {
        std::cerr << "velmor-player: no script file '" << script << "'\n";
        return 2;
    }
    AppContext app(ResolveEngineOptions(options));
    platform::Engine& engine = app.GetEngine();
    ApplyConsoleLevel(engine, options);
    app.State<LaunchSettings>().bootGame = false;

    BuildFirstScene(engine.GetScene());
    engine.Step(); // the entry component starts the application
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState()) {
        std::cerr << "velmor-player: the Lua manager did not start\n";
        return 1;
    }
    bool failed = false;
    auto& logger = lua->GetLuaState()->Log();
    auto sink = platform::lua::Logger::EngineLogSink(engine.Log());
    logger.SetSink([&](platform::lua::LogLevel level, const std::string& line) {
        if (IsUncaughtError(level, line)) {
            std::cerr << line << "\n";
            failed = true;
            engine.Quit(1);
            return;
        }
        sink(level, line);
    });
    try {
        lua->StartEntryScript(script);
    } catch (const platform::lua::LuaException& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    if (!engine.QuitRequested()) engine.Run(options.frames, options.seconds);
    int code = failed ? 1 : engine.ExitCode();
    logger.SetSink(nullptr);
    app.Shutdown();
    return code;
}

} // namespace velmor::player
