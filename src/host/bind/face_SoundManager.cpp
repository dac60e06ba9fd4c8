// The scripts' face of SoundManager: Velmor.SoundManager, members in registration order.
// PlayBacksound takes a clip's name (text) or a clip; Play's length defaults to -1.
#include "host/core/Manager.h"
#include "host/resources/SoundManager.h"
#include "host/bind/Bindings.h"
#include "platform/engine/SceneObject.h"

namespace velmor {

namespace lua = platform::lua;

void BindSoundManager(lua::Registry& r) {
    using SM = SoundManager;
    r.Class<SM, Manager>("Velmor", "SoundManager")
        .Method("LoadAudioClip", &SM::LoadAudioClip)
        .Method("CanPlayBackSound", &SM::CanPlayBackSound)
        .Method("PlayBacksound",
                lua::Overloads([](SM& m, const std::string& name, bool canPlay) { m.PlayBacksound(name, canPlay); },
                               [](SM& m, SM::Clip clip, bool canPlay) { m.PlayBacksound(clip, canPlay); }))
        .Method("FadeBackground", &SM::FadeBackground)
        .Method("StopBackground", &SM::StopBackground)
        .Method("CanPlaySoundEffect", &SM::CanPlaySoundEffect)
        .Method("Play", [](SM& m, SM::Clip clip, float length) { return m.Play(clip, length); }, lua::Defaults(-1.0f))
        .Method("LoadLocalAudioClip", &SM::LoadLocalAudioClip);
}

} // namespace velmor
