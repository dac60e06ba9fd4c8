// velmor-player test: busted test files run inside the real host, on the application that
// `exec` starts, so tests of game scripts use the real managers. Tests wait with the table
// Test (Frames, Seconds, Until): the runner steps the engine while they wait.
//
// The limits bound the whole run (--frames, --seconds, --timeout) and each case
// (--test-timeout); a stop signal ends the run at once. A stop raises an error in the case that
// runs (the waits raise it, and the stop hook reaches a case stuck in Lua), busted reports that
// case as an error naming the limit and skips the rest, its report is written, and the run exits
// 3 (a limit) or 130/143 (a signal). A case past --test-timeout errors and the run goes on.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "Modes.h"
#include "Session.h"
#include "StopSignals.h"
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

// The run as the waits and the runner see it.
struct TestRun {
    Session& session;
    const PlayerOptions& options;
    lua_State* L;
    std::optional<int> specExit; // a spec called os.exit

    bool Limited() const {
        return options.frames > 0 || options.seconds > 0 || options.timeout > 0 || options.testTimeout > 0;
    }
    // Raises the stop in the case that waits: the run's (a limit, a signal), or the case's own
    // time-out. The hook is cleared first: busted's own code runs next.
    void ThrowIfStopped() {
        std::string why;
        if (auto code = session.CheckStop()) {
            why = code == exit_code::LimitReached ? session.EndReason() : "the test run was " + session.EndReason();
        } else if (Watchdog* limits = session.Limits(); limits && limits->Reached()) {
            why = fmt::format("test case timed out after {} s (--test-timeout)", limits->TestTimeout());
        } else {
            return;
        }
        platform::lua::ClearStopHook(L);
        throw platform::lua::LuaException(why, "");
    }
    void Step() {
        ThrowIfStopped();
        session.StepFrame();
    }
};

// The waits a test may use. Each steps whole frames of the engine, from inside the test's
// call; a stop of the run ends them with an error.
void BindTestWaits(platform::lua::LuaState& state, TestRun& run) {
    platform::lua::Registry r(state);
    platform::Engine& engine = run.session.Engine();
    r.Library("", "Test")
        .StaticMethod("Frames",
                      [&run, &engine](int64_t frames) {
                          for (int64_t i = 0; i < frames && !engine.QuitRequested(); ++i) run.Step();
                      })
        .StaticMethod("Seconds",
                      [&run, &engine](double seconds) {
                          const double end = engine.Time().Time() + seconds;
                          while (engine.Time().Time() + 1e-9 < end && !engine.QuitRequested()) run.Step();
                      })
        // Steps frames until `condition` returns a true value; false after `seconds` of
        // engine time (default 10) without it. Real I/O is waited for as the clock rules say.
        .StaticMethod(
            "Until",
            [&run, &engine](platform::lua::LuaFunction condition, double seconds) {
                const double end = engine.Time().Time() + seconds;
                while (true) {
                    auto results = condition.Call();
                    if (!results.empty() && results[0].IsTruthy()) return true;
                    if (engine.Time().Time() >= end || engine.QuitRequested()) return false;
                    run.Step();
                }
            },
            platform::lua::Defaults(10.0));
    // The runner's side (TestRunner.lua.h).
    r.Library("", "VelmorTest")
        .StaticMethod("Limited", [&run] { return run.Limited(); })
        .StaticMethod("Stopping", [&run] { return run.session.Stopping(); })
        .StaticMethod("CaseStarted", [&run] { if (auto* w = run.session.Limits()) w->CaseStarted(); })
        .StaticMethod("CaseEnded", [&run] {
            if (auto* w = run.session.Limits()) w->CaseEnded();
            if (!run.session.Stopping()) { // a case's time-out ends with it
                CancelInterrupt();
                platform::lua::ClearStopHook(run.L);
            }
        })
        .StaticMethod("Stop", [&run](const std::string& why, int code) {
            run.specExit = code;
            run.session.MarkStopping();
            throw platform::lua::LuaException(why, "");
        });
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
    UseFreshDataFolder(options, fresh);
    options.reportOnStdout = true; // the scripts' lines go to standard error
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
    session.TakeProcess(platform::lua::StopMode::Once, fresh ? fresh->Path() : std::string());
    if (built && !LoadSourceManifest(session, *built)) return exit_code::Failed;
    TestRun run{session, options, lua->GetLuaState()->L(), std::nullopt};
    BindTestWaits(*lua->GetLuaState(), run);
    std::vector<std::string> args{"-o", OutputHandler(target.output)};
    args.insert(args.end(), options.scriptArgs.begin(), options.scriptArgs.end()); // busted's own options
    args.insert(args.end(), target.paths.begin(), target.paths.end());
    int code = exit_code::Failed;
    try {
        // No search folder of the host's: busted finds the project's modules through
        // package.path (its lpath first, then "./?.lua"), as its own command does.
        lua->StartEntryChunk(kTestRunnerLua, "=velmor-player test", "", "velmor-player test", args);
        auto results = lua->CallFunction("VelmorTestRunner");
        if (results && !results->empty()) code = static_cast<int>(results->front().AsNumber());
    } catch (const platform::lua::LuaException& e) {
        session.ReportScriptError(e.what());
        return exit_code::Failed;
    }
    // A limit (3) or a signal (130, 143) that stopped the run.
    if (session.LimitReached()) return exit_code::LimitReached;
    if (int signal = StopSignal()) return StopExitCode(signal);
    if (session.Stopping() && !run.specExit) return session.CheckStop().value_or(exit_code::LimitReached);
    if (run.specExit) return platform::Engine::ExitCodeOf(*run.specExit);
    return code;
}

} // namespace velmor::player
