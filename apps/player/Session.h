#pragma once
// One run of the player: the application context, the first scene, the frame loop and the
// exit code (see ExitCodes.h).
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "PlayerOptions.h"
#include "host/core/AppContext.h"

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
    Session(const PlayerOptions& options, bool bootGame);
    ~Session();

    AppContext& App() { return m_App; }
    platform::Engine& Engine() { return m_App.GetEngine(); }
    // Builds the first scene and runs the frame in which the application starts.
    void StartApplication();
    // Runs frames until a quit, the limit ("limit reached at frame N", exit 3), a stop signal
    // (130, 143) or `stop` returns a message (printed, exit 1).
    int RunFrames(const std::function<std::optional<std::string>()>& stop = {});
    bool Failed() const { return m_Failed; }
    // Prints an uncaught script error (message and traceback) on standard error, in the
    // console's format.
    void ReportScriptError(const std::string& report) const;
    // Whether the last RunFrames ended at a limit.
    bool LimitReached() const { return m_LimitReached; }

private:
    void Fail();
    int ReachLimit(const char* why = nullptr);

    const PlayerOptions& m_Options;
    AppContext m_App;
    std::atomic<bool> m_Failed{false};
    bool m_LimitReached = false;
    platform::EngineLog::ListenerId m_ExceptionWatch = 0;
};

} // namespace velmor::player
