#pragma once
// The player's modes. Each returns the process exit code (see Session.h).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlayerOptions.h"

namespace velmor::player {

class CommandLine;
// Adds the player's options to a command line (main's table: `dap` reads a launch's
// options through it).
using AddOptions = std::function<void(CommandLine&, PlayerOptions&)>;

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

// What `swarm` runs: `bots` copies of one script, or a mix of scripts by weight.
struct SwarmTarget {
    std::string script;
    std::string mix; // "a.lua=70,b.lua=30"; instead of script
    int bots = 1;
    double ramp = 0; // seconds over which the bots start
    std::vector<std::string> thresholds;
    int isolate = 0; // worker processes; 0: the bots run in this process
    // A worker process of an isolated swarm: the bots "FIRST-END" (0-based) of the swarm,
    // its report to partReport, nothing on standard output.
    std::string part, partReport;
    int threads = 0;       // 0: one per processor (at most one per bot)
    bool json = false;     // the summary as one JSON object
    bool progress = true;  // a line a second on standard error
    // Shards (docs/swarm.md): --shard "I/K", or the scheduler's environment with --shard-count.
    std::string shard;
    std::optional<int> shardCount;
    std::string startAt;  // wall-clock start barrier; empty: at once
    std::string report;   // the shard's report file ("{shard}" becomes the index); empty: none
    std::string swarmId;  // tells apart runs of the same swarm
    std::string emit;     // slurm or k8s: print a job description instead of running
    std::string image = "velmor-player:latest";
    std::string jobName = "velmor-swarm";
    std::vector<std::string> commandLine; // the player's own argv, for --emit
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
// Merges shard reports into one summary (text, or with `json` the merged report); exit 1 when a
// bot failed or a shard is missing, 2 when a file is not a whole report of the same swarm.
struct SwarmReportTarget {
    std::vector<std::string> files;
    bool json = false;
    std::vector<std::string> thresholds; // besides those the reports hold
    std::string plot;                    // a PNG of the series
};
int MergeSwarmReports(const SwarmReportTarget& target);
// The debug adapter on standard input and output: answers a client's initialize, runs its
// launch with the debugger attached, then waits for its disconnect. Exit 0.
int RunDebugAdapter(const AddOptions& addOptions);
// Installs or opens a game package (Android: the ZIP package; iOS and desktop: a folder)
// and boots it. Exit code as for ExecScript; 1 also when the boot fails (the message says
// why) or the scripts have not started when the limit is reached.
int RunPackage(PlayerOptions options, const std::string& package);

} // namespace velmor::player
