#pragma once
// A volume tween: the source's volume from its value at the start to `to` over `seconds`,
// with the tween layer's default easing on scaled time. The source is the tween's target,
// so the tween ends quietly when the source is destroyed.
#include <memory>

#include "platform/audio/AudioSource.h"
#include "platform/tween/Tween.h"

namespace velmor::platform {

std::shared_ptr<Tween> FadeVolume(AudioSource& source, float to, double seconds);

} // namespace velmor::platform
