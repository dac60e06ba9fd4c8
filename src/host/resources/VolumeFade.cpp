/*
 * Fades volume with a routine that recomputes the level from elapsed time each frame, so uneven
 * frame lengths do not change the total duration.
 */
#include "host/resources/VolumeFade.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace velmor {

namespace {
platform::Routine Fade(platform::Engine& engine, platform::Ref<platform::AudioSource> source, float to, double seconds) {
    const float from = source->Volume();
    const double start = engine.Time().Time();
    while (source) {
        // Capped at 1 so a late frame lands on `to`: fading 1 to 0 over 2 seconds gives 0.75 after
        // 0.5. A duration of zero or less finishes at once.
        double done = seconds > 0 ? std::min(1.0, (engine.Time().Time() - start) / seconds) : 1.0;
        source->SetVolume(from + (to - from) * static_cast<float>(done));
        if (done >= 1.0) break;
        co_await platform::NextFrame{};
    }
}
} // namespace

platform::RoutineHandle FadeVolume(platform::Component& runner, platform::AudioSource& source, float to, double seconds) {
    return runner.StartRoutine(Fade(runner.GetEngine(), platform::Ref<platform::AudioSource>(&source), to, seconds));
}

} // namespace velmor
