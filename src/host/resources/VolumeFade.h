#pragma once
// A linear fade of an audio source's volume over scaled time, run as a routine on `runner`.
// The sound manager's only use of a volume tween: one place to swap for the tweening layer.
#include "platform/audio/AudioSource.h"
#include "platform/engine/Routine.h"

namespace velmor {

// Starts at the source's current volume and reaches `to` after `seconds`; ends early when
// the source or the runner is destroyed.
platform::RoutineHandle FadeVolume(platform::Component& runner, platform::AudioSource& source, float to, double seconds);

} // namespace velmor
