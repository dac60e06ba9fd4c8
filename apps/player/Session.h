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
    // Runs frames until a quit, the limit ("limit reached at frame N", exit 3), a stop signal
    // (130, 143) or `stop` returns a message (printed, exit 1).
    int RunFrames(const std::function<std::optional<std::string>()>& stop = {});
    // The same one frame at a time, for schedulers of many sessions: BeginRun, then Advance
    // until it gives the exit code (each call steps at most one frame).
    void BeginRun();
    std::optional<int> Advance(const std::function<std::optional<std::string>()>& stop = {});
    // The bot's identity and its marks (the script table Bot); set the identity before
    // StartApplication.
    BotState& Bot() { return m_Bot; }
    // Why the run failed, in one line ("limit reached at frame N", the error's first line).
    const std::string& EndReason() const { return m_EndReason; }
    bool Failed() const { return m_Errors.load() > 0; }
    // Prints an uncaught script error (message and traceback) on standard error, in the
    // console's format.
    void ReportScriptError(const std::string& report);
    // One line of the player's own on standard error, in the console's format and tag.
    void Say(const std::string& line) const;
    // Whether the last RunFrames ended at a limit.
    bool LimitReached() const { return m_LimitReached; }

private:
    void WriteUIDump();
    // Any thread (exception entries may come from any).
    void OnError(const std::string& report);
    // How a run that was not stopped by a limit or a signal ends.
    int EndCode();
    int ReachLimit(const char* why = nullptr);

    const PlayerOptions& m_Options;
    AppContext m_App;
    std::atomic<int> m_Errors{0};
    bool m_LimitReached = false;
    int64_t m_RunFrame = 0;
    double m_RunStart = 0, m_WallStart = 0;
    std::string m_EndReason;
    BotState m_Bot;
    platform::EngineLog::ListenerId m_ExceptionWatch = 0;
    std::unique_ptr<platform::InputRecorder> m_Recorder;
    std::unique_ptr<CoverageRun> m_Coverage; // --coverage
    std::unique_ptr<DebugRun> m_Debug;       // a debugger client, or --debug-port
    int m_LastCode = 0;
};

} // namespace velmor::player
