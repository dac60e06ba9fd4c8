#pragma once
// The player's modes. Each returns the process exit code.
#include <string>

#include "PlayerOptions.h"

namespace velmor::player {

// Prints what the player resolved and runs a few empty frames.
int SelfCheck(const PlayerOptions& options);
// Starts the application without a game package and runs one script as the entry file.
// Exit code: the script's (Engine.Quit), 0 at the limit, 1 after a script error or an exception
// entry (see Session.h).
int ExecScript(const PlayerOptions& options, const std::string& script);
// Installs or opens a game package (Android: the ZIP package; iOS and desktop: a folder)
// and boots it. Exit code as for ExecScript; 1 also when the boot fails (the message says
// why) or the scripts have not started when the limit is reached.
int RunPackage(PlayerOptions options, const std::string& package);

} // namespace velmor::player
