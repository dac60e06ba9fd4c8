#pragma once
// SIGINT and SIGTERM ask the player to stop: the Lua code that runs is stopped (a stop hook,
// see platform/lua/StopHook.h), the frame ends, then the normal shut-down runs (the scripts'
// Network.Unload, Lua closed, settings checkpointed) and the process exits 128 + the signal's
// number. A second signal exits at once.
#include <lua.hpp>

#include "platform/lua/StopHook.h"

namespace velmor::player {

// Installs the handlers (once per process).
void InstallStopSignals();
// The signal that asked for a stop, 0 when none. Async-signal-safe to read from any thread.
int StopSignal();
// The exit code for a stop by `signal`: 130 for SIGINT, 143 for SIGTERM.
inline int StopExitCode(int signal) { return 128 + signal; }

// The Lua state a stop interrupts (null: none), and how its hook stops it. Main thread.
void SetStopTarget(lua_State* L, platform::lua::StopMode mode);
// Stops the target's Lua code with `message` (static storage) from any thread: the main thread
// arms the hook in a signal handler, between two of its instructions, or at its next poll.
void InterruptLua(const char* message);
// Makes the main thread also look for an interruption every 100,000 instructions of `L` it
// interprets (a count hook that leaves the compiler on). A signal may wait: a sanitizer holds
// signals until the thread makes a library call, which a loop in Lua never does. Main thread.
void PollInterrupts(lua_State* L);
// Drops an interruption asked for and not yet armed (the test case it was for has ended).
void CancelInterrupt();

} // namespace velmor::player
