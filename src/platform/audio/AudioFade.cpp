/*
 * Builds a tween whose callbacks hold the source through a Ref, so a source that is gone reads as
 * 0 and is not written.
 */
#include "platform/audio/AudioFade.h"

namespace velmor::platform {

std::shared_ptr<Tween> FadeVolume(AudioSource& source, float to, double seconds) {
    Ref<AudioSource> ref(&source);
    auto t = Tween::To(
        source.GetEngine(), [ref] { return ref ? ref->Volume() : 0.0f; },
        [ref](float v) {
            if (ref) ref->SetVolume(v);
        },
        to, seconds);
    t->SetTarget(Ref<Object>(&source));
    return t;
}

} // namespace velmor::platform
