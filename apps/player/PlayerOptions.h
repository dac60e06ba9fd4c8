#pragma once
// Command line of velmor-player: what to run and the engine it runs on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace velmor::player {

struct PlayerOptions {
    std::string platform;       // empty: the profile's (default linux)
    std::string dataFolder;     // persistent data folder
    std::string installFolder;  // install data folder
    std::string profileFile;
    std::string settingsFile;   // installation settings
    std::vector<std::string> settings; // key=value overrides
    int64_t frames = 0;
    double seconds = 0;
    bool realtime = false;
    std::string logLevel = "info";
    std::optional<uint64_t> seed;
    std::string audioOut;       // WAV file for the mix of what the game plays; empty: silent
};

// Builds the engine options: the profile file over the defaults, then each command-line
// override. Throws std::runtime_error / std::invalid_argument with a message for the user.
platform::EngineOptions ResolveEngineOptions(const PlayerOptions& options);
// Sets the engine log's console level from --log-level (throws on an unknown level).
void ApplyConsoleLevel(platform::Engine& engine, const PlayerOptions& options);

} // namespace velmor::player
