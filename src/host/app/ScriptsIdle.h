#pragma once
// Whether the scripts have left anything that could run in a later frame: a plain script that
// leaves nothing is done, as it would be under a Lua interpreter.
namespace velmor {

class AppContext;

// True when nothing could run later: no beat listener (UpdateBeat, LateUpdateBeat,
// FixedUpdateBeat), no script component, no script routine waiting (coroutine.wait, .step), no
// HTTP post or asset load of the managers running, no invoke due, no timer, no open or
// connecting socket, no transfer or connection attempt pending, no download or worker-thread
// job waiting, no open panel.
bool ScriptsLeftNothing(AppContext& app);

} // namespace velmor
