#pragma once
// How the current application was launched: set by whoever builds the first scene (the
// player's run and exec modes, tests) before the start-up command runs.
#include <functional>
#include <string>

namespace velmor::platform::lua {
class LuaState;
}

namespace velmor {

struct LaunchSettings {
    // The game manager's boot sequence (extraction, manifest, scripts). Off when a single
    // script is run without a game package: the service steps still run.
    bool bootGame = true;
    // Called on the main thread with the message and traceback of every script error that
    // the host or the script runtime caught, after its log entry is written (see
    // ScriptErrors.h). The catch sites go on as they always do.
    std::function<void(const std::string& report)> onScriptError;
    // What a script's os.exit(code) does before its error unwinds the script (the code is
    // already 0..255); unset: Engine.Quit(code). The player stops the run as at a limit.
    std::function<void(int exitCode)> onScriptExit;
    // Told of the Lua state once the host's classes are bound, before any script loads (line
    // coverage writes its counters into every chunk loaded after this).
    std::function<void(platform::lua::LuaState& state)> onLuaState;
    // A folder searched for scripts before the platform's own (a run from a game's source
    // folder: its Lua folder, so tracebacks and reloads name the files being edited).
    std::string scriptFolder;
};

} // namespace velmor
