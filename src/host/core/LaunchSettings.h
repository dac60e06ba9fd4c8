#pragma once
// How the current application was launched: set by whoever builds the first scene (the
// player's run and exec modes, tests) before the start-up command runs.
#include <functional>
#include <string>

namespace velmor {

struct LaunchSettings {
    // The game manager's boot sequence (extraction, manifest, scripts). Off when a single
    // script is run without a game package: the service steps still run.
    bool bootGame = true;
    // Called with the message and traceback of a Lua error that no script caught (a failing
    // beat listener, script routine or callback, as the Lua runtime reports it). When set,
    // such errors go here instead of the log.
    std::function<void(const std::string& report)> onUncaughtScriptError;
};

} // namespace velmor
