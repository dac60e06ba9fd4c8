// velmor-player: runs Velmor games and scripts on the headless engine.
//
//   velmor-player run PACKAGE [options]       a game package, booted as on a device
//   velmor-player exec SCRIPT.lua [options]   one script on the full application
//   velmor-player --self-check [options]      what the player resolved
#include <CLI/CLI.hpp>

#include <iostream>

#include "Modes.h"
#include "Pictures.h"
#include "platform/input/InputFile.h"

using namespace velmor;

namespace {

void AddEngineOptions(CLI::App& app, player::PlayerOptions& o) {
    app.add_option("--platform", o.platform, "android, ios, webgl, editor, windows, mac, linux, ...");
    app.add_option("--data", o.dataFolder, "persistent data folder");
    app.add_option("--install", o.installFolder, "install data folder");
    app.add_option("--profile", o.profileFile, "platform profile file (JSON)");
    app.add_option("--settings", o.settingsFile, "installation settings file (JSON)");
    app.add_option("--set", o.settings, "installation setting override key=value");
    auto* frames = app.add_option("--frames", o.frames, "stop after N frames");
    app.add_option("--seconds", o.seconds, "stop after S seconds of engine time")->excludes(frames);
    app.add_flag("--realtime", o.realtime, "pace frames to the target frame rate in real time");
    app.add_option("--log-level", o.logLevel, "console level: info, warning, error, none");
    app.add_option("--seed", o.seed, "seed of the random source");
    app.add_option("--dump-ui", o.dumpUI, "write a text dump of the UI tree to PATH when the run ends");
    app.add_flag("--keep-going", o.keepGoing, "run on after script errors, count them and exit 1 at the end");
    app.add_option("--audio-out", o.audioOut, "write the mix of every playing sound to this WAV file");
    app.add_option("--input", o.inputFile, "replay the pointer events of this file (JSON lines stamped by frame)");
    app.add_option("--record-input", o.recordInput, "record every pointer event of the run to this file");
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmor-player: runs Velmor games and scripts on the headless engine"};
    app.require_subcommand(0, 1);
    player::PlayerOptions options;
    bool selfCheck = false;
    app.add_flag("--self-check", selfCheck, "print what the player resolved, run a few empty frames and exit");
    AddEngineOptions(app, options);

    player::PlayerOptions execOptions;
    std::string script;
    CLI::App* exec = app.add_subcommand("exec", "run one Lua script as the entry file, without a game package");
    exec->add_option("SCRIPT", script, "the script file")->required();
    AddEngineOptions(*exec, execOptions);
    player::AddPictureOptions(*exec, execOptions);

    player::PlayerOptions runOptions;
    std::string package;
    CLI::App* run = app.add_subcommand("run", "install or open a game package and boot it");
    run->add_option("PACKAGE", package, "the package: an Android ZIP, or an iOS or desktop folder")->required();
    AddEngineOptions(*run, runOptions);
    player::AddPictureOptions(*run, runOptions);

    CLI11_PARSE(app, argc, argv);
    try {
        // A bad input file stops the run before its first frame, naming the line.
        for (auto* o : {&options, &execOptions, &runOptions})
            if (!o->inputFile.empty()) platform::ReadInputFile(o->inputFile);
        if (*exec) return player::ExecScript(execOptions, script);
        if (*run) return player::RunPackage(runOptions, package);
        if (selfCheck) return player::SelfCheck(options);
        std::cout << app.help();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "velmor-player: " << e.what() << "\n";
        return 2;
    }
}
