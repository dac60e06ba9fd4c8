#pragma once
// The player's modes. Each returns the process exit code (see Session.h).
#include <optional>
#include <string>
#include <vector>

#include "PlayerOptions.h"

namespace velmor::player {

// What `exec` runs: a script file, "-" (standard input), or the text of `-e`.
struct ExecTarget {
    std::string script;              // a file, "-", or empty with `code`
    std::optional<std::string> code; // -e CODE
};

// What `test` runs: busted test files or folders (busted's default: the folder "spec").
struct TestTarget {
    std::vector<std::string> paths;
    std::string output = "plain"; // plain, tap, junit, or any busted output handler
};

// What `swarm` runs: `bots` copies of one script.
struct SwarmTarget {
    std::string script;
    int bots = 1;
    int threads = 0;       // 0: one per processor (at most one per bot)
    bool json = false;     // the summary as one JSON object
    bool progress = true;  // a line a second on standard error
};

// Prints what the player resolved and runs a few empty frames.
int SelfCheck(const PlayerOptions& options);
// Starts the application without a game package and runs one script as the entry file.
// Without --data the application gets a fresh data folder under the temporary folder,
// removed when the run ends.
int ExecScript(PlayerOptions options, const ExecTarget& target);
// Runs busted test files inside the application that `exec` starts; exit 0 only when every
// test passed. options.scriptArgs go to busted itself (`-- --filter login`).
int RunTests(PlayerOptions options, const TestTarget& target);
// Runs the bots as applications in this process on a pool of threads, each with its own data
// folder (a subfolder of --data, or of a fresh temporary folder) and tag ("bot-N", or the --tag
// given and "-N"); prints the summary. Exit 0 only when every bot exited 0.
int RunSwarm(PlayerOptions options, const SwarmTarget& target);
// Installs or opens a game package (Android: the ZIP package; iOS and desktop: a folder)
// and boots it. Exit code as for ExecScript; 1 also when the boot fails (the message says
// why) or the scripts have not started when the limit is reached.
int RunPackage(PlayerOptions options, const std::string& package);

} // namespace velmor::player
