#pragma once
// SIGINT and SIGTERM ask the player to stop: the frame that runs ends, then the normal
// shut-down runs (the scripts' Network.Unload, Lua closed, settings checkpointed) and the
// process exits 128 + the signal's number. A second signal exits at once.
namespace velmor::player {

// Installs the handlers (once per process).
void InstallStopSignals();
// The signal that asked for a stop, 0 when none. Async-signal-safe to read from any thread.
int StopSignal();
// The exit code for a stop by `signal`: 130 for SIGINT, 143 for SIGTERM.
inline int StopExitCode(int signal) { return 128 + signal; }

} // namespace velmor::player
