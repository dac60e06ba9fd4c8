#pragma once
// Script routines: Lua coroutines that wait frames and seconds, their waits run as engine
// routines on a host component (so they follow the engine's frame order and die with it).
//
// Lua side (from the base script):
//   local co = coroutine.start(function(a, b)   -- runs its first step inside this call
//       coroutine.step()        -- resumes in the next frame (coroutine.step(n): n frames)
//       coroutine.wait(0.5)     -- resumes once 0.5 s of scaled engine time have passed
//   end, 1, 2)
//   coroutine.stop(co)          -- a waiting coroutine is never resumed
// Waits may also be used in a coroutine the script resumes itself; the runtime only
// resumes a coroutine still suspended in the wait it scheduled. An error inside a script
// routine is logged (with its traceback) through the runtime's logger; it ends that routine
// only. When the host component is destroyed or deactivated, waiting routines are dropped
// silently, and a new wait raises an error.
#include "platform/engine/Component.h"

namespace velmor::platform::lua {

class LuaState;

// Makes `host` the component that runs the waits of `state`'s script routines (replacing
// an earlier host). Sets LuaRuntime.ScheduleRoutine, which the base script calls.
void RegisterScriptRoutines(LuaState& state, Component& host);

} // namespace velmor::platform::lua
