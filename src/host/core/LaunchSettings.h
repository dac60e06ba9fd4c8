#pragma once
// How the current application was launched: set by whoever builds the first scene (the
// player's run and exec modes, tests) before the start-up command runs.
namespace velmor {

struct LaunchSettings {
    // The game manager's boot sequence (extraction, manifest, scripts). Off when a single
    // script is run without a game package: the service steps still run.
    bool bootGame = true;
};

} // namespace velmor
