#pragma once
// Command line of velmor-player: what to run and the engine it runs on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace velmor::player {

struct DebugLaunch;

struct PlayerOptions {
    std::string platform;       // empty: the profile's (default linux)
    std::string dataFolder;     // persistent data folder
    bool throwawayData = false; // the data folder is a fresh one, removed after the run
    std::string installFolder;  // install data folder
    std::string profileFile;
    std::string sourceFolder;   // exec, test: a game's source folder whose bundles scripts load
    std::string settingsFile;   // installation settings
    std::vector<std::string> settings; // key=value overrides
    int64_t frames = 0;         // 0: no frame limit
    double seconds = 0;         // 0: no limit of engine time
    double timeout = 0;         // 0: no limit of wall time
    double testTimeout = 0;     // test: wall time of each test case; 0: no limit
    bool realtime = false;
    bool noWaitIo = false;      // let the fixed clock run ahead of pending I/O
    std::string logLevel;           // empty: info for the scripts' lines, the host's details kept off
    bool verbose = false;           // the host's information lines on the console too
    std::string logFormat = "text"; // console lines: text or json
    std::string tag;                // on every console line
    bool logTime = false;           // console lines begin with the time
    bool quietHost = false;         // the host's own fixed lines stay off the console, whatever the level
    bool reportOnStdout = false;    // test: standard output carries only the report
    std::string programName = "velmor-player"; // arg[-1] of scripts
    std::optional<uint64_t> seed;
    std::string dumpUI; // where to write the UI dump when the run ends (empty: none)
    bool keepGoing = false;     // script errors are counted instead of ending the run
    std::string audioOut;       // WAV file for the mix of what the game plays; empty: silent
    // Pictures (run and exec): PATH, at the end of frame N, or every N frames (PATH then
    // gains the frame number: shot.png -> shot-000010.png); neither: the run's last frame.
    std::string screenshot;
    int64_t screenshotFrame = 0;
    int64_t screenshotEvery = 0;
    std::string inputFile;      // pointer events to replay (docs/input.md)
    std::string recordInput;    // where to record every pointer event of the run
    bool settingsInMemory = false; // stored settings kept in memory, not in the data folder (swarm bots)
    // Line coverage (LCOV tracefile) of the game's own Lua; empty: off.
    std::string coverage;
    std::vector<std::string> coverageInclude, coverageExclude; // globs over source paths
    // The debugger: a port clients attach to (loopback unless debugAny), whether the start
    // waits for one; or the client of `velmor-player dap` that launched this run.
    std::optional<int> debugPort;
    bool debugAny = false;
    bool debugWait = false;
    std::shared_ptr<DebugLaunch> debugLaunch;
    // Folders of the game's own sources besides the working directory (the entry script's).
    std::vector<std::string> sourceRoots;
    // The development tools (run and exec): the frame profiler's trace and folded stacks, and
    // its Lua sampling interval in milliseconds.
    std::string profileTrace;
    std::string profileFolded;
    int profileInterval = 1;
    bool watch = false; // reload changed scripts and rebuild changed assets while running
    // The live inspector: "[HOST:]PORT" (empty: none), whether a host other than loopback
    // is allowed, and the console's token (empty: a fresh one, printed at start).
    std::string inspect;
    bool inspectAny = false;
    std::string inspectToken;

    // The script's arguments (after "--"), as `arg[1..n]`.
    std::vector<std::string> scriptArgs;
};

// Builds the engine options: the profile file over the defaults, then each command-line
// override. Throws std::runtime_error / std::invalid_argument with a message for the user.
platform::EngineOptions ResolveEngineOptions(const PlayerOptions& options);
// Sets the engine log's console level and format from the options (throws on an unknown
// level or format).
void ApplyConsoleLevel(platform::Engine& engine, const PlayerOptions& options);

} // namespace velmor::player
