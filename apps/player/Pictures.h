#pragma once
// --screenshot PATH [--screenshot-frame N | --screenshot-every N]: pictures of the scene
// written as PNG during a run. A picture that cannot be made or written is one error line
// in the log; the run goes on.
#include "CommandLine.h"
#include "PlayerOptions.h"

namespace velmor::player {

void AddPictureOptions(CommandLine& line, PlayerOptions& options);

class Pictures {
public:
    // Arms the end-of-frame hook when pictures were asked for.
    Pictures(platform::Engine& engine, const PlayerOptions& options);
    ~Pictures();
    // The run is over: takes the picture of the last frame when no frame was named.
    void Finish();

private:
    platform::Engine& m_Engine;
    const PlayerOptions& m_Options;
    platform::Engine::HookId m_Hook = 0;
    bool m_Taken = false;
};

// "shot.png" at frame 10 -> "shot-000010.png".
std::string NumberedPicturePath(const std::string& path, int64_t frame);

} // namespace velmor::player
