/*
 * Takes pictures of the scene at one named frame, at regular intervals, or once after the run. The
 * first two work through an end-of-frame hook armed by the constructor; the last happens only when
 * the owner calls Finish. The options are held by reference, so they must outlive the object.
 */
#include "Pictures.h"

#include <filesystem>

#include <fmt/format.h>

#include "platform/ui/Screenshot.h"

namespace velmor::player {

void AddPictureOptions(CommandLine& line, PlayerOptions& o) {
    line.Add("--screenshot PATH", &o.screenshot, "write a PNG picture of the scene to PATH");
    line.Add("--screenshot-frame N", &o.screenshotFrame, "take it at the end of frame N")
        .Positive()
        .Needs("--screenshot")
        .Excludes("--screenshot-every");
    line.Add("--screenshot-every N", &o.screenshotEvery, "take one every N frames (PATH gains the frame number)")
        .Positive()
        .Needs("--screenshot")
        .Excludes("--screenshot-frame");
}

// The number is padded to six digits and a missing extension becomes .png: "out/shot" at frame 250
// gives "out/shot-000250.png".
std::string NumberedPicturePath(const std::string& path, int64_t frame) {
    std::filesystem::path p(path);
    std::string ext = p.extension().string();
    std::string stem = p.stem().string();
    return (p.parent_path() / fmt::format("{}-{:06}{}", stem, frame, ext.empty() ? ".png" : ext)).string();
}

Pictures::Pictures(platform::Engine& engine, const PlayerOptions& options) : m_Engine(engine), m_Options(options) {
    // Without a frame or an interval no hook is needed: m_Hook stays 0 and Finish takes the
    // picture.
    if (options.screenshot.empty() || (options.screenshotFrame <= 0 && options.screenshotEvery <= 0)) return;
    m_Hook = engine.AddFrameHook(platform::Engine::HookPoint::EndOfFrame, [this] {
        const int64_t frame = m_Engine.Time().FrameCount();
        if (m_Options.screenshotEvery > 0) {
            if (frame % m_Options.screenshotEvery == 0)
                platform::Screenshot(m_Engine, NumberedPicturePath(m_Options.screenshot, frame));
        } else if (frame == m_Options.screenshotFrame && !m_Taken) {
            m_Taken = true;
            platform::Screenshot(m_Engine, m_Options.screenshot);
        }
    });
}

Pictures::~Pictures() {
    // The hook captures this, so it must not outlive the object.
    if (m_Hook) m_Engine.RemoveFrameHook(m_Hook);
}

void Pictures::Finish() {
    // The exact opposite of the constructor's condition for arming the hook, so a run uses one way
    // or the other.
    if (m_Options.screenshot.empty() || m_Options.screenshotFrame > 0 || m_Options.screenshotEvery > 0) return;
    platform::Screenshot(m_Engine, m_Options.screenshot);
}

} // namespace velmor::player
