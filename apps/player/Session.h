#pragma once
// One run of the player: the application context, the first scene, the frame loop and the
// exit code (see exit_code below; the scripts' Engine.Quit code otherwise). An error (a
// script error that the host or the runtime caught, or an exception entry) makes it 1; the
// first error ends the run after its frame, or with keepGoing the errors are counted.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "BotTable.h"
#include "CoverageRun.h"
#include "DebugRun.h"
#include "PlayerOptions.h"
#include "Watchdog.h"
#include "platform/lua/StopHook.h"
#include "host/core/AppContext.h"
#include "platform/input/InputFile.h"

namespace velmor::player {

// Exit codes of a run besides the scripts' own (Engine.Quit).
namespace exit_code {
constexpr int Ok = 0;
constexpr int Failed = 1;       // an uncaught error, a failed boot
constexpr int Usage = 2;        // bad command line, missing script or package
constexpr int LimitReached = 3; // --frames, --seconds or --timeout ran out before the scripts quit
} // namespace exit_code

class Session {
public:
    // Throws platform::InputFileError (file and line) when the input file is not readable
    // or holds a line that is not an event, std::runtime_error when the coverage file cannot
    // be written or --debug-port listened on: the run stops before its first frame.
    Session(const PlayerOptions& options, bool bootGame);
    ~Session();

    AppContext& App() { return m_App; }
    platform::Engine& Engine() { return m_App.GetEngine(); }
    // Builds the first scene and runs the frame in which the application starts.
    void StartApplication();
    // The run owns the process (exec, run, test; not a swarm's bot): stop signals and the
    // wall-time limits (a watchdog thread, only with --timeout or --test-timeout) stop its Lua
    // code with a hook armed in `mode`, and os.exit ends the run. `temporaryData` is removed if
    // the watchdog has to end the process. Call after StartApplication.
    void TakeProcess(platform::lua::StopMode mode, std::string temporaryData = {});
    // A swarm's bot: os.exit ends this run (its engine quits with the code), the process and
    // the other bots go on. The error that unwinds the script is no error of the run.
    void EndAtScriptExit();
    // Why the run must stop now, or nothing: a stop signal (130, 143) or a limit (3, with the
    // "limit reached" line said). The frame loop and the test waits ask before every frame.
    std::optional<int> CheckStop();
    // One frame, counted against --frames.
    void StepFrame();
    Watchdog* Limits() { return m_Watchdog.get(); }
    // Whether the run is being stopped (a limit, a signal, os.exit): errors the stop raises in
    // the scripts are not errors of the run.
    bool Stopping() const;
    // Marks the run as being stopped by the scripts' own request (a spec's os.exit).
    void MarkStopping() { m_Stopping = true; }
    // exec: the run ends (exit 0) after a frame that leaves nothing the scripts could run later
    // (see host/app/ScriptsIdle.h).
    void EndWhenIdle() { m_EndWhenIdle = true; }
    // Whether the scripts ended the run with os.exit.
    bool ExitedByScript() const { return m_ExitedByScript; }
    // Runs frames until a quit, the limit ("limit reached at frame N", exit 3), a stop signal
    // (130, 143) or `stop` returns a message (printed, exit 1).
    int RunFrames(const std::function<std::optional<std::string>()>& stop = {});
    // The same one frame at a time, for schedulers of many sessions: BeginRun, then Advance
    // until it gives the exit code (each call steps at most one frame).
    void BeginRun();
    std::optional<int> Advance(const std::function<std::optional<std::string>()>& stop = {});
    // Whether a frame should run now: it has work (Engine::HasFrameWork, a timer due), or
    // frames run free towards a --frames or --seconds limit on the fixed clock, as they
    // always have there. A run whose next frame has nothing to do waits for I/O instead.
    bool WantsFrame();
    // A scheduler of many sessions decides when each is stepped: Advance then never waits.
    void SetScheduled(bool scheduled) { m_Scheduled = scheduled; }
    // The bot's identity and its marks (the script table Bot); set the identity before
    // StartApplication.
    BotState& Bot() { return m_Bot; }
    // Why the run failed, in one line ("limit reached at frame N", the error's first line).
    const std::string& EndReason() const { return m_EndReason; }
    // The whole report (message and traceback) of the error that ended the run, if one did.
    const std::string& EndReport() const { return m_EndReport; }
    bool Failed() const { return m_Errors.load() > 0; }
    // Prints an uncaught script error (message and traceback) on standard error, in the
    // console's format.
    void ReportScriptError(const std::string& report);
    // One line of the player's own on standard error, in the console's format and tag.
    void Say(const std::string& line) const;
    // Ends the run at a limit: "limit reached at frame N (why)" on standard error, exit 3.
    int ReachLimit(const char* why = nullptr);
    // Whether the last RunFrames ended at a limit.
    bool LimitReached() const { return m_LimitReached; }

private:
    void WriteUIDump();
    // Any thread (exception entries may come from any).
    void OnError(const std::string& report);
    // How a run that was not stopped by a limit or a signal ends.
    int EndCode();
    // Frames run free towards a limit: --frames, or --seconds on the fixed clock.
    bool RunsFree() const;
    bool TimedOut() const; // the watchdog's --timeout has passed

    const PlayerOptions& m_Options;
    AppContext m_App;
    std::atomic<int> m_Errors{0};
    bool m_LimitReached = false;
    bool m_Scheduled = false;
    int64_t m_RunFrame = 0;
    double m_RunStart = 0, m_WallStart = 0;
    std::string m_EndReason, m_EndReport;
    BotState m_Bot;
    platform::EngineLog::ListenerId m_ExceptionWatch = 0;
    std::unique_ptr<platform::InputRecorder> m_Recorder;
    std::unique_ptr<CoverageRun> m_Coverage; // --coverage
    std::unique_ptr<DebugRun> m_Debug;       // a debugger client, or --debug-port
    std::optional<int> m_LastCode; // the code RunFrames ended with
    std::unique_ptr<Watchdog> m_Watchdog;
    bool m_OwnsProcess = false;
    bool m_ExitedByScript = false;
    bool m_EndWhenIdle = false;
    // Set once the run is being stopped (a limit, a signal, os.exit): the errors the stop raises
    // in the scripts are no errors of the run.
    bool m_Stopping = false;
};

} // namespace velmor::player
