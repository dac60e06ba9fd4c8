// velmor-player: runs Velmor games and scripts on the headless engine.
//
//   velmor-player [options] run PACKAGE                    a game package, booted as on a device
//   velmor-player [options] exec SCRIPT.lua [-- ARGS...]   one script on the full application
//   velmor-player [options] exec - | exec -e CODE          the script from standard input / the line
//   velmor-player [options] test [PATHS...] [-o junit]      busted test files inside the host
//   velmor-player [options] swarm --bots N SCRIPT          N bots as applications in one process
//   velmor-player swarm-report FILES...                    shard reports merged into one summary
//   velmor-player --self-check [options]                   what the player resolved
// Options go before or after the mode alike; everything after "--" is the script's.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string_view>

#include "Modes.h"
#include "Session.h"
#include "StopSignals.h"
#include "Pictures.h"
#include "platform/input/InputFile.h"

using namespace velmor;

namespace {

// Limits must be more than zero (CLI11's own range check prints the largest double).
const CLI::Validator Positive(
    [](std::string& text) -> std::string {
        try {
            if (std::stod(text) > 0) return {};
        } catch (const std::exception&) {
        }
        return "must be a number above 0, not '" + text + "'";
    },
    "POSITIVE");

void AddEngineOptions(CLI::App& app, player::PlayerOptions& o) {
    app.add_option("--platform", o.platform, "android, ios, webgl, editor, windows, mac, linux, ...");
    app.add_option("--data", o.dataFolder, "persistent data folder");
    app.add_option("--install", o.installFolder, "install data folder");
    app.add_option("--profile", o.profileFile, "platform profile file (JSON)");
    app.add_option("--settings", o.settingsFile, "installation settings file (JSON)");
    app.add_option("--set", o.settings, "installation setting override key=value");
    auto* frames = app.add_option("--frames", o.frames, "stop after N frames (exit 3)")->check(Positive);
    app.add_option("--seconds", o.seconds, "stop after S seconds of engine time (exit 3)")
        ->check(Positive)
        ->excludes(frames);
    app.add_option("--timeout", o.timeout, "stop after S seconds of wall time (exit 3)")->check(Positive);
    app.add_flag("--realtime", o.realtime, "pace frames to the target frame rate in real time");
    app.add_flag("--no-wait-io", o.noWaitIo, "fixed clock: let engine time run ahead of pending transfers");
    app.add_option("--log-level", o.logLevel, "console level: info, warning, error, none");
    app.add_option("--log-format", o.logFormat, "text or json (one JSON object per line)");
    app.add_option("--tag", o.tag, "a name put on every log line");
    app.add_flag("--log-time", o.logTime, "console lines begin with the time");
    app.add_flag("--quiet-host", o.quietHost, "keep the host's own lines off the console (they stay in the log files)");
    app.add_option("--seed", o.seed, "seed of the random source");
    app.add_option("--dump-ui", o.dumpUI, "write a text dump of the UI tree to PATH when the run ends");
    app.add_flag("--keep-going", o.keepGoing, "run on after script errors, count them and exit 1 at the end");
    app.add_option("--audio-out", o.audioOut, "write the mix of every playing sound to this WAV file");
    app.add_option("--input", o.inputFile, "replay the pointer events of this file (JSON lines stamped by frame)");
    app.add_option("--record-input", o.recordInput, "record every pointer event of the run to this file");
}

// The player's words after "--" belong to the script.
std::vector<std::string> SplitScriptArguments(int& argc, char** argv) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--") continue;
        for (int j = i + 1; j < argc; ++j) rest.emplace_back(argv[j]);
        argc = i;
        break;
    }
    return rest;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmor-player: runs Velmor games and scripts on the headless engine"};
    app.require_subcommand(0, 1);
    app.fallthrough(); // options of the player are taken after the mode too
    app.set_version_flag("--version", "velmor-player " VELMOR_VERSION);
    player::PlayerOptions options;
    bool selfCheck = false;
    app.add_flag("--self-check", selfCheck, "print what the player resolved, run a few empty frames and exit");
    AddEngineOptions(app, options);
    player::AddPictureOptions(app, options);

    // A mode's own options are declared only when its name is on the line, as no other line
    // can use them: every option declared costs the parser's set-up at each start.
    const auto mentioned = [&](std::string_view mode) { return std::find(argv + 1, argv + argc, mode) != argv + argc; };

    player::ExecTarget execTarget;
    std::string code;
    CLI::App* exec = app.add_subcommand("exec", "run one Lua script as the entry file, without a game package");
    CLI::Option* codeOption = nullptr;
    if (mentioned("exec")) {
        exec->add_option("SCRIPT", execTarget.script, "the script file, or - for standard input");
        codeOption = exec->add_option("-e", code, "run CODE instead of a script file");
    }

    player::TestTarget testTarget;
    CLI::App* test = app.add_subcommand("test", "run busted test files inside the application (exit 0: all passed)");
    if (mentioned("test")) {
        test->add_option("PATHS", testTarget.paths, "test files or folders (default: spec)");
        test->add_option("-o,--output", testTarget.output, "plain (default), tap, junit, or a busted output handler");
    }

    player::SwarmTarget swarmTarget;
    bool noProgress = false;
    CLI::App* swarm = app.add_subcommand("swarm", "run N copies of a bot script as applications in this process");
    if (mentioned("swarm")) {
        swarm->add_option("SCRIPT", swarmTarget.script, "the bot script")->required();
        swarm->add_option("--bots", swarmTarget.bots, "how many bots")->required()->check(CLI::Range(1, 100000));
        swarm->add_option("--threads", swarmTarget.threads, "worker threads (default: one per processor)")->check(CLI::Range(1, 1024));
        swarm->add_flag("--json", swarmTarget.json, "print the summary as JSON");
        swarm->add_flag("--no-progress", noProgress, "no progress lines on standard error");
        swarm->add_option("--shard", swarmTarget.shard, "run shard I of K (I/K, 0-based; default: the scheduler's array task)");
        swarm->add_option("--shard-count", swarmTarget.shardCount, "shards in the swarm (with JOB_COMPLETION_INDEX, or --emit)");
        swarm->add_option("--start-at", swarmTarget.startAt, "start the bots at this UTC time (2026-12-23T17:00:00Z or @SECONDS)");
        swarm->add_option("--report", swarmTarget.report, "write the shard's report as JSON ({shard} becomes the shard index)");
        swarm->add_option("--swarm-id", swarmTarget.swarmId, "a name that tells apart runs of the same swarm");
        swarm->add_option("--emit", swarmTarget.emit, "print a job description instead of running: slurm or k8s");
        swarm->add_option("--image", swarmTarget.image, "--emit k8s: the player's container image")->capture_default_str();
        swarm->add_option("--job-name", swarmTarget.jobName, "--emit: the job's name")->capture_default_str();
    }

    std::vector<std::string> reportFiles;
    bool reportJson = false;
    CLI::App* swarmReport = app.add_subcommand("swarm-report", "merge the reports of a swarm's shards (exit 1: a bot failed)");
    if (mentioned("swarm-report")) {
        swarmReport->add_option("FILES", reportFiles, "report files written by swarm --report")->required();
        swarmReport->add_flag("--json", reportJson, "print the merged report as JSON");
    }

    std::string package;
    CLI::App* run = app.add_subcommand("run", "install or open a game package and boot it");
    if (mentioned("run")) run->add_option("PACKAGE", package, "the package: an Android ZIP, or an iOS or desktop folder")->required();

    swarmTarget.commandLine.assign(argv, argv + argc);
    options.scriptArgs = SplitScriptArguments(argc, argv);
    try {
        app.parse(argc, argv);
        if (*exec && execTarget.script.empty() == codeOption->empty())
            throw CLI::ValidationError("exec", "needs either SCRIPT or -e CODE");
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return player::exit_code::Ok;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return player::exit_code::Ok;
    } catch (const CLI::ParseError& e) {
        std::cerr << "velmor-player: " << e.what() << "\nRun velmor-player --help for more information.\n";
        return player::exit_code::Usage;
    }
    if (codeOption && !codeOption->empty()) execTarget.code = code;
    try {
        // A bad input file stops the run before its first frame, naming the line.
        if (!options.inputFile.empty()) platform::ReadInputFile(options.inputFile);
        player::InstallStopSignals();
        if (*exec) return player::ExecScript(options, execTarget);
        if (*run) return player::RunPackage(options, package);
        if (*test) return player::RunTests(options, testTarget);
        if (*swarmReport) return player::MergeSwarmReports(reportFiles, reportJson);
        if (*swarm) {
            swarmTarget.progress = !noProgress;
            return player::RunSwarm(options, swarmTarget);
        }
        if (selfCheck) return player::SelfCheck(options);
        std::cout << app.help();
        return player::exit_code::Usage;
    } catch (const std::exception& e) {
        std::cerr << "velmor-player: " << e.what() << "\n";
        return player::exit_code::Usage;
    }
}
