// velmor-player: runs Velmor games and scripts on the headless engine.
//
//   velmor-player [options] run PACKAGE                    a game package, booted as on a device
//   velmor-player [options] exec SCRIPT.lua [-- ARGS...]   one script on the full application
//   velmor-player [options] exec - | exec -e CODE          the script from standard input / the line
//   velmor-player [options] test [PATHS...] [-o junit]      busted test files inside the host
//   velmor-player [options] swarm --bots N SCRIPT          N bots as applications in one process
//   velmor-player swarm-report FILES...                    shard reports merged into one summary
//   velmor-player dap                                      a debug adapter for editors (docs/debugging.md)
//   velmor-player --self-check [options]                   what the player resolved
// Options go before or after the mode alike; everything after "--" is the script's.
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "CommandLine.h"
#include "DevTools.h"
#include "Modes.h"
#include "Session.h"
#include "StopSignals.h"
#include "Pictures.h"
#include "platform/input/InputFile.h"

using namespace velmor;

namespace {

// Called for the player's own line and again, through the lambda given to RunDebugAdapter, for a
// line and options of the adapter's, so an option added here appears in both. The line is handed
// addresses inside `o`, so `o` has to stay in place until the words are parsed.
void AddEngineOptions(player::CommandLine& line, player::PlayerOptions& o) {
    line.Add("--platform NAME", &o.platform, "android, ios, webgl, editor, windows, mac, linux, ...");
    line.Add("--data DIR", &o.dataFolder, "persistent data folder");
    line.Add("--install PATH", &o.installFolder, "install data folder");
    line.Add("--profile FILE", &o.profileFile, "platform profile file (JSON)");
    line.Add("--settings FILE", &o.settingsFile, "installation settings file (JSON)");
    line.Add("--set KEY=VALUE", &o.settings, "installation setting override (one per --set)");
    // Frames and seconds of engine time are two ways to set the same kind of limit, so each option
    // excludes the other. --timeout counts wall time and may stand beside either.
    line.Add("--frames N", &o.frames, "stop after N frames (exit 3)").Positive().Excludes("--seconds");
    line.Add("--seconds S", &o.seconds, "stop after S seconds of engine time (exit 3)").Positive().Excludes("--frames");
    // Positive matters here: the Watchdog reads a limit of zero or less as no deadline, so a given
    // 0 would switch the limit off rather than stop at once.
    line.Add("--timeout S", &o.timeout, "stop after S seconds of wall time (exit 3)").Positive();
    line.Add("--realtime", &o.realtime, "pace frames to the target frame rate in real time");
    line.Add("--no-wait-io", &o.noWaitIo, "fixed clock: let engine time run ahead of pending transfers");
    line.Add("--log-level LEVEL", &o.logLevel, "console level: info (the host's lines too), warning, error, none");
    line.Add("-v,--verbose", &o.verbose, "the host's information lines on the console too");
    line.Add("--log-format FORMAT", &o.logFormat, "text or json (one JSON object per line)");
    line.Add("--tag NAME", &o.tag, "a name put on every log line");
    line.Add("--log-time", &o.logTime, "console lines begin with the time");
    line.Add("--quiet-host", &o.quietHost, "keep the host's own lines off the console (they stay in the log files)");
    line.Add("--seed N", &o.seed, "seed of the random source");
    line.Add("--dump-ui PATH", &o.dumpUI, "write a text dump of the UI tree to PATH when the run ends");
    line.Add("--keep-going", &o.keepGoing, "run on after script errors, count them and exit 1 at the end");
    line.Add("--audio-out FILE", &o.audioOut, "write the mix of every playing sound to this WAV file");
    line.Add("--input FILE", &o.inputFile, "replay the pointer events of this file (JSON lines stamped by frame)");
    line.Add("--record-input FILE", &o.recordInput, "record every pointer event of the run to this file");
    line.Add("--coverage FILE", &o.coverage, "write line coverage of the game's Lua to FILE (LCOV tracefile)");
    line.Add("--coverage-include GLOB", &o.coverageInclude, "count only source files matching GLOB (one per option)");
    line.Add("--coverage-exclude GLOB", &o.coverageExclude, "leave out source files matching GLOB (one per option)");
    line.Add("--debug-port PORT", &o.debugPort, "let a debugger (DAP) attach over TCP on this port (127.0.0.1)").Range(0, 65535);
    // Like --debug-wait below, this only changes how the debug port behaves, so it is refused
    // without one.
    line.Add("--debug-any", &o.debugAny, "listen on every interface, not only loopback").Needs("--debug-port");
    line.Add("--debug-wait", &o.debugWait, "hold the start until a debugger has attached").Needs("--debug-port");
}

} // namespace

// Options and modes are registered first, each with the address of the local it fills; one Parse
// then fills them, the combinations the line cannot express are checked, and the chosen mode runs
// and gives the exit code. The targets are locals of main so that these addresses hold through
// parsing and the run.
int main(int argc, char** argv) {
    player::CommandLine line("velmor-player", "runs Velmor games and scripts on the headless engine");
    player::PlayerOptions options;
    if (argc > 0) options.programName = argv[0];
    bool selfCheck = false;
    line.Add("--self-check", &selfCheck, "print what the player resolved, run a few empty frames and exit");
    AddEngineOptions(line, options);
    player::AddPictureOptions(line, options);
    player::AddDevToolOptions(line, options);

    player::ExecTarget execTarget;
    // The reference is kept because the checks and the dispatch compare parsed.mode with its
    // address. AddMode must therefore leave earlier modes where they are when later ones are
    // added.
    auto& exec = line.AddMode("exec", "run one Lua script as the entry file, without a game package");
    // Not Required, since -e CODE can take its place; the check after Parse demands exactly one of
    // the two.
    exec.Positional("SCRIPT", &execTarget.script, "the script file, or - for standard input");
    exec.Add("-e CODE", &execTarget.code, "run CODE instead of a script file");
    exec.Add("--source DIR", &options.sourceFolder, "load bundles built from this game source folder (with bundles.json)");

    player::TestTarget testTarget;
    auto& test = line.AddMode("test", "run busted test files inside the application (exit 0: all passed)");
    test.Positional("PATHS", &testTarget.paths, "test files or folders (default: spec)");
    test.Add("-o,--output FORMAT", &testTarget.output, "plain, tap, junit, json, or a busted output handler");
    // The limit goes into the shared options, not the test target. The Watchdog counts it afresh
    // from each CaseStarted, so it bounds single cases and --timeout bounds the whole run.
    test.Add("--test-timeout S", &options.testTimeout, "end a test case after S seconds of wall time (it errors)").Positive();
    test.Add("--source DIR", &options.sourceFolder, "load bundles built from this game source folder (with bundles.json)");

    player::SwarmTarget swarmTarget;
    // The option is worded as a negative and the target's field as a positive; the value is turned
    // round just before RunSwarm.
    bool noProgress = false;
    auto& swarm = line.AddMode("swarm", "run N copies of a bot script as applications in this process");
    // Not Required, because --mix can name the scripts instead.
    swarm.Positional("SCRIPT", &swarmTarget.script, "the bot script (or --mix)");
    swarm.Add("--bots N", &swarmTarget.bots, "how many bots").Required().Range(1, 100000);
    swarm.Add("--mix SCRIPT=W,...", &swarmTarget.mix, "bot scripts by weight, instead of SCRIPT (a.lua=70,b.lua=30)");
    swarm.Add("--ramp S", &swarmTarget.ramp, "start the bots spread evenly over S seconds");
    // Kept as text, the form in which CheckThresholds and EvaluateThresholds take it. In
    // login.p99<50ms the key is login and the limit is held as 0.05, in seconds; errors.rate<1%
    // has the limit 0.01. A shell needs the expression quoted, or it takes < as a redirection.
    swarm.Add("--threshold EXPR", &swarmTarget.thresholds, "fail the run unless it holds: login.p99<50ms, errors.rate<1% (one per --threshold)");
    swarm.Add("--isolate K", &swarmTarget.isolate, "run the bots in K worker processes (a native crash fails only its own)")
        .Range(1, 1024);
    // Meant for the worker processes of --isolate rather than for a user, hence Hidden, as is
    // --part-report.
    swarm.Add("--part FIRST-END", &swarmTarget.part, "a worker process's bots").Hidden();
    swarm.Add("--part-report FILE", &swarmTarget.partReport, "a worker process's report").Hidden().Needs("--part");
    swarm.Add("--threads N", &swarmTarget.threads, "worker threads (default: one per processor)").Range(1, 1024);
    swarm.Add("--json", &swarmTarget.json, "print the summary as JSON");
    swarm.Add("--no-progress", &noProgress, "no progress lines on standard error");
    // Counted from zero: a swarm of 4 shards runs as 0/4, 1/4, 2/4 and 3/4.
    swarm.Add("--shard I/K", &swarmTarget.shard, "run shard I of K (0-based; default: the scheduler's array task)");
    swarm.Add("--shard-count K", &swarmTarget.shardCount, "shards in the swarm (with JOB_COMPLETION_INDEX, or --emit)");
    swarm.Add("--start-at TIME", &swarmTarget.startAt, "start the bots at this UTC time (2026-12-23T17:00:00Z or @SECONDS)");
    // The placeholder lets shards with the same command line write separate files: r-{shard}.json
    // becomes r-2.json on shard 2.
    swarm.Add("--report FILE", &swarmTarget.report, "write the shard's report as JSON ({shard} becomes the shard index)");
    swarm.Add("--swarm-id NAME", &swarmTarget.swarmId, "a name that tells apart runs of the same swarm");
    swarm.Add("--emit KIND", &swarmTarget.emit, "print a job description instead of running: slurm or k8s");
    swarm.Add("--image IMAGE", &swarmTarget.image, "--emit k8s: the player's container image");
    swarm.Add("--job-name NAME", &swarmTarget.jobName, "--emit: the job's name");

    player::SwarmReportTarget reportTarget;
    auto& swarmReport = line.AddMode("swarm-report", "merge the reports of a swarm's shards (exit 1: a bot failed)");
    swarmReport.Positional("FILES", &reportTarget.files, "report files written by swarm --report").Required();
    swarmReport.Add("--json", &reportTarget.json, "print the merged report as JSON");
    // Judged on the merged figures, which can differ from a shard's own verdict: a shard sees only
    // its own bots.
    swarmReport.Add("--threshold EXPR", &reportTarget.thresholds, "another threshold to judge the swarm by (as swarm's)");
    swarmReport.Add("--plot FILE", &reportTarget.plot, "draw request-replies a second and latency over time as a PNG");

    // This mode has no options of its own and its reference is not kept, so the dispatch finds it
    // by name.
    line.AddMode("dap", "a debug adapter (Debug Adapter Protocol) on standard input and output, for editors");

    std::string package;
    auto& run = line.AddMode("run", "install or open a game package and boot it");
    run.Positional("PACKAGE", &package, "the package (an Android ZIP, an iOS or desktop folder) or a game source folder with bundles.json").Required();

    // The player's words end at "--": the rest belongs to the script.
    swarmTarget.commandLine.assign(argv, argv + argc);
    // The program name is skipped. The views point into argv, which lives as long as the process,
    // so they may be used after parsing too.
    std::vector<std::string_view> words(argv + 1, argv + argc);
    // Only the first "--" divides the line; a later one goes to the script. "exec a.lua -- x -- y"
    // leaves the player "exec a.lua" and the script "x -- y".
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == "--") {
            // Taken before the resize, which drops these words from the list. The + 1 skips the
            // marker itself; a "--" at the very end gives an empty range and so no arguments.
            options.scriptArgs.assign(words.begin() + long(i) + 1, words.end());
            words.resize(i);
            break;
        }
    // Declared outside the try block because the help test and the dispatch below still need it.
    player::CommandLine::Parsed parsed;
    try {
        parsed = line.Parse(words);
        // The two sides are equal in just the wrong cases. Neither given: true == true; both
        // given: false == false. With only a script it is false == true, with only code true ==
        // false, and both pass. Asking for help skips the check, so "exec --help" needs no script.
        if (parsed.mode == &exec && !parsed.help && execTarget.script.empty() == !execTarget.code)
            throw player::UsageError("exec: needs either SCRIPT or -e CODE");
        // A line without a mode is refused too, as a null mode equals none of these addresses; so
        // --self-check does not combine with these tools. A swarm passes only while the inspector
        // is the one tool asked for.
        if (!parsed.help && player::WantsDevTools(options) && parsed.mode != &exec && parsed.mode != &run &&
            !(parsed.mode == &swarm && player::WantsOnlyInspector(options)))
            throw player::UsageError("the development tools (--profile-trace, --profile-folded, --inspect, --watch) work with run "
                                     "and exec (a swarm takes --inspect)");
        if (!parsed.help) player::CheckDevToolOptions(options);
    } catch (const player::UsageError& e) {
        // Errors go to standard error, which leaves standard output to results such as --json. The
        // hint to --help is given only here, where the words themselves were wrong.
        fmt::print(stderr, "velmor-player: {}\nRun velmor-player --help for more information.\n", e.what());
        return player::exit_code::Usage;
    }
    // Answered before the input file is read or signals are installed, so neither can get in the
    // way of help.
    if (parsed.help || parsed.version) {
        // Version wins when both are asked for. VELMOR_VERSION has to be a string literal, as it
        // is joined to its neighbours at compile time. The temporary string from Help lives until
        // fputs returns, so its c_str() is valid for the call.
        std::fputs(parsed.version ? "velmor-player " VELMOR_VERSION "\n" : line.Help(parsed.mode).c_str(), stdout);
        return player::exit_code::Ok;
    }
    try {
        // A bad input file stops the run before its first frame, naming the line.
        if (!options.inputFile.empty()) platform::ReadInputFile(options.inputFile);
        // Installed ahead of the dispatch so that it is in place whichever mode runs.
        player::InstallStopSignals();
        if (parsed.mode == &exec) return player::ExecScript(options, execTarget);
        if (parsed.mode == &run) return player::RunPackage(options, package);
        if (parsed.mode == &test) return player::RunTests(options, testTarget);
        // The null test comes first because a line without a mode gets this far.
        if (parsed.mode && parsed.mode->name == "dap")
            return player::RunDebugAdapter([](player::CommandLine& l, player::PlayerOptions& o) {
                // The adapter gets the engine and picture options but not the development tools,
                // which the check above refuses for this mode as well.
                AddEngineOptions(l, o);
                player::AddPictureOptions(l, o);
            });
        if (parsed.mode == &swarmReport) return player::MergeSwarmReports(reportTarget);
        if (parsed.mode == &swarm) {
            swarmTarget.progress = !noProgress;
            return player::RunSwarm(options, swarmTarget);
        }
        // Reached only without a mode: when one is given, its branch has already returned and
        // --self-check has no effect.
        if (selfCheck) return player::SelfCheck(options);
        // Nothing was asked for. The general help is printed, yet the exit code is that of a usage
        // error, so a calling script does not take it for a run that passed.
        std::fputs(line.Help(nullptr).c_str(), stdout);
        return player::exit_code::Usage;
    } catch (const std::exception& e) {
        // Failures after parsing end here, such as an unreadable input file or a ThresholdError
        // that leaves a swarm mode. They share the usage exit code but get no hint to --help.
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return player::exit_code::Usage;
    }
}
