// velmor-player: runs games and scripts on the headless engine.
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <iostream>

#include "PlayerOptions.h"
#include "platform/engine/Engine.h"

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
}

int SelfCheck(const player::PlayerOptions& o) {
    platform::Engine engine(player::ResolveEngineOptions(o));
    const auto& p = engine.Profile();
    fmt::print("velmor-player self-check\n");
    fmt::print("  platform:          {} (mobile: {}, editor: {})\n", platform::PlatformName(p.platform), p.IsMobile(), p.IsEditor());
    fmt::print("  install data:      {}\n", p.installDataFolder);
    fmt::print("  persistent data:   {}\n", p.persistentDataFolder);
    fmt::print("  packaged assets:   {}\n", p.packagedAssetFolder);
    fmt::print("  working directory: {}\n", p.workingDirectory);
    fmt::print("  device:            {}, {}, {}x{} at {} dpi, {}\n", p.device.model, p.device.operatingSystem,
               p.device.screenWidth, p.device.screenHeight, p.device.dpi, p.device.language);
    fmt::print("  clock:             {}\n", o.realtime ? "real time" : "fixed");
    engine.Run(o.frames > 0 || o.seconds > 0 ? o.frames : 10, o.seconds);
    fmt::print("  frames run:        {} ({:.3f} s of engine time)\n", engine.Time().FrameCount(), engine.Time().Time());
    fmt::print("ok\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmor-player: runs Velmor games and scripts on the headless engine"};
    player::PlayerOptions options;
    bool selfCheck = false;
    app.add_flag("--self-check", selfCheck, "print what the player resolved, run a few empty frames and exit");
    AddEngineOptions(app, options);
    CLI11_PARSE(app, argc, argv);
    try {
        if (selfCheck) return SelfCheck(options);
        platform::Engine engine(player::ResolveEngineOptions(options));
        engine.Run(options.frames, options.seconds);
        return engine.ExitCode();
    } catch (const std::exception& e) {
        std::cerr << "velmor-player: " << e.what() << "\n";
        return 2;
    }
}
