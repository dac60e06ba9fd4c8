// velmor-player test: busted test files run inside the real host, on the application that
// `exec` starts, so tests of game scripts use the real managers. Tests wait with the table
// Test (Frames, Seconds, Until): the runner steps the engine while they wait.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "Modes.h"
#include "Session.h"
#include "SourcePackage.h"
#include "TempDataFolder.h"
#include "TestRunner.lua.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaReference.h"
#include "platform/lua/Registry.h"

namespace velmor::player {

namespace {

// The waits a test may use. Each steps whole frames of the engine, from inside the test's
// call; they return early when the run is told to stop.
void BindTestWaits(platform::lua::LuaState& state, platform::Engine& engine) {
    platform::lua::Registry r(state);
    r.Library("", "Test")
        .StaticMethod("Frames",
                      [&engine](int64_t frames) {
                          for (int64_t i = 0; i < frames && !engine.QuitRequested(); ++i) engine.Step();
                      })
        .StaticMethod("Seconds",
                      [&engine](double seconds) {
                          const double end = engine.Time().Time() + seconds;
                          while (engine.Time().Time() + 1e-9 < end && !engine.QuitRequested()) engine.Step();
                      })
        // Steps frames until `condition` returns a true value; false after `seconds` of
        // engine time (default 10) without it. Real I/O is waited for as the clock rules say.
        .StaticMethod(
            "Until",
            [&engine](platform::lua::LuaFunction condition, double seconds) {
                const double end = engine.Time().Time() + seconds;
                while (true) {
                    auto results = condition.Call();
                    if (!results.empty() && results[0].IsTruthy()) return true;
                    if (engine.Time().Time() >= end || engine.QuitRequested()) return false;
                    engine.Step();
                }
            },
            platform::lua::Defaults(10.0));
}

// busted's output handler for the player's -o names.
std::string OutputHandler(const std::string& format) {
    if (format == "plain") return "plainTerminal";
    if (format == "tap") return "TAP";
    return format; // junit, json, utfTerminal, a handler module...
}

} // namespace

int RunTests(PlayerOptions options, const TestTarget& target) {
    std::optional<TempDataFolder> fresh;
    if (options.dataFolder.empty()) {
        fresh.emplace();
        options.dataFolder = fresh->Path();
    }
    std::unique_ptr<SourcePackage> built;
    try {
        built = BuildSourceOption(options);
    } catch (const SourceBuildError& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return exit_code::Failed;
    }
    Session session(options, /*bootGame=*/false);
    session.StartApplication();
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->GetLuaState()) {
        std::fputs("velmor-player: the Lua manager did not start\n", stderr);
        return exit_code::Failed;
    }
    if (built && !LoadSourceManifest(session, *built)) return exit_code::Failed;
    BindTestWaits(*lua->GetLuaState(), session.Engine());
    std::vector<std::string> args{"-o", OutputHandler(target.output)};
    args.insert(args.end(), options.scriptArgs.begin(), options.scriptArgs.end()); // busted's own options
    args.insert(args.end(), target.paths.begin(), target.paths.end());
    try {
        lua->StartEntryChunk(kTestRunnerLua, "=velmor-player test", std::filesystem::current_path().generic_string(),
                             "velmor-player test", args);
        lua->CallFunction("VelmorTestRunner");
    } catch (const platform::lua::LuaException& e) {
        session.ReportScriptError(e.what());
        return exit_code::Failed;
    }
    if (session.Engine().QuitRequested()) return session.Failed() ? exit_code::Failed : session.Engine().ExitCode();
    return exit_code::Failed; // the runner always quits; a run that did not was cut short
}

} // namespace velmor::player
