#pragma once
// One run of the player: the application context, the first scene, the frame loop and the
// exit code (the scripts' Engine.Quit code, 0 at the limit, 1 after an error: a script error
// that the host or the runtime caught, or an exception entry). The first error ends the run
// after its frame; with keepGoing the run goes on and the errors are counted.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "PlayerOptions.h"
#include "host/core/AppContext.h"
#include "platform/input/InputFile.h"

namespace velmor::player {

class Session {
public:
    // Throws platform::InputFileError (file and line) when the input file is not readable
    // or holds a line that is not an event: the run stops before its first frame.
    Session(const PlayerOptions& options, bool bootGame);
    ~Session();

    AppContext& App() { return m_App; }
    platform::Engine& Engine() { return m_App.GetEngine(); }
    // Builds the first scene and runs the frame in which the application starts.
    void StartApplication();
    // Runs frames until a quit, the limit, or `stop` returns a message (printed, exit 1).
    int RunFrames(const std::function<std::optional<std::string>()>& stop = {});
    bool Failed() const { return m_Errors.load() > 0; }

private:
    void WriteUIDump();
    // Any thread (exception entries may come from any).
    void OnError(const std::string& report);

    const PlayerOptions& m_Options;
    AppContext m_App;
    std::atomic<int> m_Errors{0};
    platform::EngineLog::ListenerId m_ExceptionWatch = 0;
    std::unique_ptr<platform::InputRecorder> m_Recorder;
};

} // namespace velmor::player
