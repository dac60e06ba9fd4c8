/*
 * Turns parsed command-line options into the settings an engine is built from, then configures the
 * log of the engine that results. ResolveEngineOptions runs before an engine exists;
 * ApplyConsoleLevel needs a live one.
 */
#include "PlayerOptions.h"

#include <filesystem>
#include <stdexcept>

namespace velmor::player {

platform::EngineOptions ResolveEngineOptions(const PlayerOptions& o) {
    platform::EngineOptions e;
    // The profile replaces the whole default, so it must load before the single-field overrides
    // below; loaded later, it would wipe them out.
    if (!o.profileFile.empty()) e.profile = platform::PlatformProfile::Load(o.profileFile);
    if (!o.platform.empty()) e.profile.platform = platform::ParsePlatform(o.platform);
    // Relative paths are resolved against the working directory at this moment. The clean-up is
    // purely textual, so the path need not exist: "games/../demo" under "/work" becomes
    // "/work/demo".
    auto absolute = [](const std::string& p) { return std::filesystem::absolute(p).lexically_normal().generic_string(); };
    if (!o.installFolder.empty()) {
        e.profile.installDataFolder = absolute(o.installFolder);
        e.profile.packagedAssetFolder = e.profile.installDataFolder + "/AppAssets";
    }
    if (!o.dataFolder.empty()) e.profile.persistentDataFolder = absolute(o.dataFolder);
    if (!o.settingsFile.empty()) e.installSettings.LoadFile(o.settingsFile);
    // Applied after the settings file so that single assignments can override its values, in
    // command-line order.
    for (const auto& s : o.settings) e.installSettings.SetFromAssignment(s);
    e.clock = o.realtime ? platform::ClockKind::RealTime : platform::ClockKind::Fixed;
    e.randomSeed = o.seed;
    e.holdForIo = !o.noWaitIo;
    if (o.settingsInMemory) e.settingsFile = ":memory:";
    e.throwawayData = o.throwawayData;
    return e;
}

} // namespace velmor::player

namespace velmor::player {

void ApplyConsoleLevel(platform::Engine& engine, const PlayerOptions& options) {
    int severity = 0;
    // An empty level is never parsed and leaves severity at 0.
    if (!options.logLevel.empty() && !platform::ParseLogLevel(options.logLevel, severity))
        throw std::invalid_argument("unknown log level '" + options.logLevel + "' (info, warning, error, none)");
    engine.Log().SetConsoleLevel(severity);
    if (options.logFormat != "text" && options.logFormat != "json")
        throw std::invalid_argument("unknown log format '" + options.logFormat + "' (text, json)");
    platform::ConsoleFormat format;
    format.json = options.logFormat == "json";
    format.tag = options.tag;
    format.timestamps = options.logTime;
    // A plain run prints only what the scripts print: the host's information lines show on
    // the console with --verbose or an explicit --log-level info.
    format.quietHost = options.quietHost || (options.logLevel.empty() && !options.verbose);
    // Keeps information lines out of standard output when that stream carries the report.
    format.infoToStderr = options.reportOnStdout;
    engine.Log().SetConsoleFormat(std::move(format));
}

} // namespace velmor::player
